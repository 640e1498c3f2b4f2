// SPDX-License-Identifier: GPL-3.0-or-later
#include "language_resource.h"

namespace {
// Set to null before dynamic initialisation, so a registration made then survives.
const LanguageResource *g_resource = nullptr;
}

void RegisterLanguageResource(const LanguageResource *resource)
{
    // Only the pointer is kept, so the resource must outlive its use.
    g_resource = resource;
}

const LanguageResource *FindLanguageResource()
{
    return g_resource;
}
