// SPDX-License-Identifier: LGPL-2.1-or-later
// Where a board's messages go: the messages themselves are posted only once
// the board's lock is released, so a call or an output thread gathers them
// as notices first.
#pragma once

#include <cstdint>
#include <vector>

#include "qandex.h"

// A message to post once the board's lock is released.
struct Notice {
    HWND window;
    UINT message;
    uint16_t id;
    LPARAM lParam = 0;
};
using Notices = std::vector<Notice>;

// Posts the notices; call without any of the library's locks held.
void PostNotices(const Notices &notices);

// The board's id, which its messages carry, the window they go to and the
// mask that selects them, as QanSetAoEvent left them.
struct EventTarget {
    uint16_t id = 0;
    HWND window = nullptr;
    uint32_t mask = 0;

    // Adds the message to `out` if the mask selects it.
    void Notify(uint32_t eventBit, UINT message, Notices &out, LPARAM lParam = 0) const
    {
        if (mask & eventBit)
            out.push_back({window, message, id, lParam});
    }
};
