// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer speaks its user's language: the translation of its own texts
// built into it for the system's locale (LANG, LC_ALL, LC_MESSAGES), and
// Qt's for the texts of Qt's own dialogs; English where there is none.
#pragma once

class QCoreApplication;

// Installs the translations for QLocale::system() on app; call it once, before any window is made.
void SpeakTheUsersLanguage(QCoreApplication &app);
