// SPDX-License-Identifier: GPL-3.0-or-later
// SCPI's error queue: oldest first, bounded, its last place taken by the
// overflow error (-350) once it is full.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class ErrorQueue {
public:
    static constexpr size_t kCapacity = 20;

    // The code's text, with detail after it when there is one; held as
    // SCPI's string data wants it, 7-bit and with no double quote.
    void Push(int code, const std::string &detail = {});
    // The oldest error as SYSTem:ERRor? answers it, 0,"No error" when none is queued.
    std::string Pop();
    size_t Count() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        int code;
        std::string text;
    };
    std::deque<Entry> m_entries;
};
