// SPDX-License-Identifier: GPL-3.0-or-later
#include "version_resource.h"

namespace {
// Shares the last pointer registered, uncopied; its constant initialisation precedes any
// registration during static initialisation.
const VersionResource *theResource = nullptr;
}

void RegisterVersionResource(const VersionResource *resource)
{
    theResource = resource;
}

const VersionResource *FindVersionResource()
{
    return theResource;
}
