// SPDX-License-Identifier: GPL-3.0-or-later
#include "msg_map.h"

const MessageMap *CCmdTarget::GetThisMessageMap()
{
    // The root handles nothing itself: its table holds just the closing entry, and its null base
    // ends the walk in DispatchMessage.
    static const MessageMapEntry entries[] = {{0, 0, 0, MsgSig::End, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap *CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchMessage(UINT message, UINT code, UINT id, LRESULT *result)
{
    // The most derived table comes first and the first match ends the search, so a derived handler
    // hides its base's.
    for (const MessageMap *map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry *e = map->entries; e->sig != MsgSig::End; ++e) {
            if (e->message != message)
                continue;
            // For other messages code and id are ignored.
            if (message == WM_COMMAND && (e->code != code || e->id != id))
                continue;
            if (e->sig == MsgSig::Cursor) {
                // The handler was stored under another type and must be cast back to its real one
                // before the call.
                auto handler = std::bit_cast<HCURSOR (CCmdTarget::*)()>(e->handler);
                *result = reinterpret_cast<LRESULT>((this->*handler)());
            } else {
                (this->*e->handler)();
                *result = 0;
            }
            return true;
        }
    }
    // Without a handler *result is left untouched.
    return false;
}
