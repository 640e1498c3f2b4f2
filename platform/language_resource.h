// SPDX-License-Identifier: GPL-3.0-or-later
// The language of a program's user interface, as its resources give it: the
// locale that Qt's own dialogs speak and write sizes and dates in, the
// platform's prompts in that language, and the fonts that stand in for the
// faces its dialog templates name.
#pragma once

struct LanguageResource {
    const char *locale;                // a locale name, as "ja_JP"
    const char *enterNumberPrompt;     // shown when a box bound to a number holds none
    const char *const *templateFonts;  // faces the templates name; ends with a null
    const char *const *fontStandIns;   // faces of this system for them, best first; ends with a null
    const char *folderType;            // the file chooser's type of a folder, where Qt's translation has none
};

// Makes the program's language findable; its resources call this during
// static initialisation. AfxInitPlatform applies it. Without one, the
// platform keeps the system's locale and its own English prompts.
void RegisterLanguageResource(const LanguageResource *resource);
const LanguageResource *FindLanguageResource();
