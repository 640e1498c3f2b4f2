// SPDX-License-Identifier: GPL-3.0-or-later
#include "version_resource.h"

namespace {
// Keeps only the caller's pointer, null until a registration; a later one replaces it.
const VersionResource *g_resource = nullptr;
}

void RegisterVersionResource(const VersionResource *resource)
{
    g_resource = resource;
}

const VersionResource *FindVersionResource()
{
    return g_resource;
}
