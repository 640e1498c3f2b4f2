// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version resource: the one place where its version is
// written. The build reads the four numbers from here for the package and
// the manual page; the program carries them through tandrel_version.cpp.
#pragma once

#define TANDREL_VERSION_MAJOR 1
#define TANDREL_VERSION_MINOR 0
#define TANDREL_VERSION_PATCH 0
#define TANDREL_VERSION_BUILD 0

#define TANDREL_VERSION_LANGUAGE 0x0411  // Japanese
#define TANDREL_VERSION_CODEPAGE 932     // as the resource declares it; the texts of this build are UTF-8
#define TANDREL_FILE_DESCRIPTION "D/Aボード波形出力テストツール"
#define TANDREL_INTERNAL_NAME "Tandrel"
#define TANDREL_LEGAL_COPYRIGHT "Copyright (C) 2026 Tandrel developers. GPL-3.0-or-later"
#define TANDREL_ORIGINAL_FILENAME "Tandrel"
#define TANDREL_PRODUCT_NAME "Tandrel"

#define TANDREL_TEXT_OF(x) #x
#define TANDREL_TEXT(x) TANDREL_TEXT_OF(x)
#define TANDREL_VERSION_TEXT                                                                          \
    TANDREL_TEXT(TANDREL_VERSION_MAJOR)                                                               \
    "." TANDREL_TEXT(TANDREL_VERSION_MINOR) "." TANDREL_TEXT(TANDREL_VERSION_PATCH) "." TANDREL_TEXT( \
        TANDREL_VERSION_BUILD)
