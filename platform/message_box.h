// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's message box and its own texts, in the program's language
// (language_resource.h).
#pragma once

#include "win_user.h"

enum : UINT { MB_OK = 0x0, MB_ICONEXCLAMATION = 0x30 };

// Shows a modal message box over the active window; returns IDOK.
int AfxMessageBox(const char *text, UINT type = MB_OK);

enum class PlatformText { EnterNumber, FolderType };
const char *AfxPlatformText(PlatformText which);
