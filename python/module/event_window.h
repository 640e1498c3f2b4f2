// SPDX-License-Identifier: GPL-3.0-or-later
// The board's notifications for the package: a sink registered with the
// messaging core that only queues what arrives, with its time, for the
// package's own thread to take.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "post_message.h"

struct BoardEvent {
    uint32_t message;
    double time;  // seconds on the monotonic clock, as Python's time.monotonic()
};

class EventWindow {
public:
    EventWindow();
    ~EventWindow();
    EventWindow(const EventWindow &) = delete;
    EventWindow &operator=(const EventWindow &) = delete;

    HWND Window() const { return m_hwnd; }
    // Waits up to timeoutS for a notification or a Wake, and takes all that are queued.
    std::vector<BoardEvent> Wait(double timeoutS);
    // Ends the current and the next Wait at once.
    void Wake();
    // Unregisters the window: once it returns no notification arrives.
    void Close();

private:
    struct Queued {
        BoardEvent event;
        WPARAM wParam;
        bool coalesced;
    };
    static void Sink(void *context, UINT message, WPARAM wParam, LPARAM lParam, BOOL coalesced);

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Queued> m_queued;
    bool m_woken = false;
    HWND m_hwnd;
};
