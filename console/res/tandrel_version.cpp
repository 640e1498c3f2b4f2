// SPDX-License-Identifier: GPL-3.0-or-later
// The version resource, as the program carries it.
#include "version.h"
#include "version_resource.h"

namespace {

// Fills the version record from the version macros and registers it at static initialisation. The
// numbers and the version text each appear twice from the same macros, so the pairs cannot differ.
const VersionResource kTandrelVersion = {
    {TANDREL_VERSION_MAJOR, TANDREL_VERSION_MINOR, TANDREL_VERSION_PATCH, TANDREL_VERSION_BUILD},
    {TANDREL_VERSION_MAJOR, TANDREL_VERSION_MINOR, TANDREL_VERSION_PATCH, TANDREL_VERSION_BUILD},
    TANDREL_VERSION_LANGUAGE,
    TANDREL_VERSION_CODEPAGE,
    TANDREL_FILE_DESCRIPTION,
    TANDREL_VERSION_TEXT,
    TANDREL_INTERNAL_NAME,
    TANDREL_LEGAL_COPYRIGHT,
    TANDREL_ORIGINAL_FILENAME,
    TANDREL_PRODUCT_NAME,
    TANDREL_VERSION_TEXT,
};

const bool registered = (RegisterVersionResource(&kTandrelVersion), true);

}  // namespace
