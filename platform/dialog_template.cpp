// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_template.h"

#include <map>

namespace {
// Built on first use, so that registrations made by other files' static initialisers find the map
// already constructed.
std::map<int, const DialogTemplate *> &templates()
{
    static std::map<int, const DialogTemplate *> t;
    return t;
}
}  // namespace

void RegisterDialogTemplate(const DialogTemplate *dialogTemplate)
{
    // A later template with the same id replaces the earlier one; only the pointer is kept.
    templates()[dialogTemplate->id] = dialogTemplate;
}

const DialogTemplate *FindDialogTemplate(int id)
{
    auto it = templates().find(id);
    return it == templates().end() ? nullptr : it->second;
}
