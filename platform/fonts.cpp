// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <QFont>
#include <QStringList>

#include "language_resource.h"

void MapTemplateFonts()
{
    static bool done = false;
    const LanguageResource *language = FindLanguageResource();
    // A call that finds no resource, or one lacking either list, does not set done, so a later
    // call tries again.
    if (done || !language || !language->templateFonts || !language->fontStandIns)
        return;
    done = true;
    QStringList standIns;
    for (const char *const *face = language->fontStandIns; *face; ++face)
        standIns << QString::fromUtf8(*face);
    // Each template face gets the whole list, which Qt tries in order when the face itself is not
    // installed.
    for (const char *const *face = language->templateFonts; *face; ++face)
        QFont::insertSubstitutions(QString::fromUtf8(*face), standIns);
}
