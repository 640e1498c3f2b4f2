// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "language_resource.h"

int AfxMessageBox(const char *text, UINT type)
{
    // The type is compared as a whole, so a value combining MB_ICONEXCLAMATION with other flags
    // shows no icon.
    QMessageBox box(type == MB_ICONEXCLAMATION ? QMessageBox::Warning : QMessageBox::NoIcon,
        QCoreApplication::applicationName(), QString::fromUtf8(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
    // The same result however the box was closed.
    return IDOK;
}

const char *AfxPlatformText(PlatformText which)
{
    switch (which) {
    case PlatformText::EnterNumber: {
        const LanguageResource *language = FindLanguageResource();
        // English serves both when no resource is registered and when its field is null. The
        // pointer belongs to the resource or is a literal, so callers must not free it.
        return language && language->enterNumberPrompt ? language->enterNumberPrompt : "Enter a number.";
    }
    case PlatformText::FolderType: {
        const LanguageResource *language = FindLanguageResource();
        return language && language->folderType ? language->folderType : "Folder";
    }
    }
    return "";
}
