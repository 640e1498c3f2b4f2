// SPDX-License-Identifier: GPL-3.0-or-later
// A program's version resource: its version numbers, the language of its
// texts, and the texts that describe it, as a resource script's VERSIONINFO
// block holds them.
#pragma once

#include "win_user.h"

struct VersionResource {
    WORD fileVersion[4];  // major, minor, patch, build
    WORD productVersion[4];
    WORD language;  // 0x0411 for Japanese
    WORD codePage;  // of the texts as the resource script has them
    const char *fileDescription;
    const char *fileVersionText;
    const char *internalName;
    const char *legalCopyright;
    const char *originalFilename;
    const char *productName;
    const char *productVersionText;
};

// Makes the program's version resource findable; its resources call this
// during static initialisation. The platform names and versions the
// application from it (AfxInitPlatform).
void RegisterVersionResource(const VersionResource *resource);
const VersionResource *FindVersionResource();
