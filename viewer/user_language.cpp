// SPDX-License-Identifier: GPL-3.0-or-later
#include "user_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void SpeakTheUsersLanguage(QCoreApplication &app)
{
    QLocale locale = QLocale::system();
    // The viewer's own texts, from the translations built into it (viewer/translations/).
    auto *own = new QTranslator(&app);
    if (own->load(locale, QStringLiteral("tandrel-view"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
    else
        delete own;
    // Qt's, for its file choosers and message boxes, where the system has them.
    auto *qt = new QTranslator(&app);
    if (qt->load(
            locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}
