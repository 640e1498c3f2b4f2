// SPDX-License-Identifier: GPL-3.0-or-later
#include "language_resource.h"

namespace {
// A constant initialiser, so no later static initialisation can overwrite an early registration.
const LanguageResource *theResource = nullptr;
}

void RegisterLanguageResource(const LanguageResource *resource)
{
    // The last registration wins; only the pointer is kept.
    theResource = resource;
}

const LanguageResource *FindLanguageResource()
{
    return theResource;
}
