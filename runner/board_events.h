// SPDX-License-Identifier: GPL-3.0-or-later
// The board's notifications for a program without windows: a sink
// registered with the messaging core that counts what arrives and wakes the
// thread that waits on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "post_message.h"

struct EventCounts {
    int64_t starts = 0, ends = 0, repeats = 0, clockErrors = 0, conversionErrors = 0, underruns = 0, queueLows = 0;
};

class BoardEvents {
public:
    BoardEvents();
    ~BoardEvents();
    BoardEvents(const BoardEvents &) = delete;
    BoardEvents &operator=(const BoardEvents &) = delete;

    HWND Window() const { return m_hwnd; }
    // Waits up to timeout for a notification, takes all that are queued and
    // returns the counts so far.
    EventCounts Wait(std::chrono::milliseconds timeout);

private:
    struct Message {
        UINT message;
        WPARAM wParam;
        bool coalesced;
    };
    static void Sink(void *context, UINT message, WPARAM wParam, LPARAM lParam, BOOL coalesced);

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Message> m_queued;
    EventCounts m_counts;
    HWND m_hwnd;
};
