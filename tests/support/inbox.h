// SPDX-License-Identifier: GPL-3.0-or-later
// A window that records what a board posts to it, and when, as a window
// system would queue it; taking the messages is what handling them would be.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "post_message.h"

struct Inbox {
    using Clock = std::chrono::steady_clock;
    struct Message {
        UINT message;
        WPARAM wParam;
        Clock::time_point when;
    };

    std::mutex lock;
    std::vector<Message> queued;
    HWND hwnd = WindowRegister(&Inbox::Sink, this);
    ~Inbox() { WindowUnregister(hwnd); }

    static void Sink(void *context, UINT message, WPARAM wParam, LPARAM, BOOL)
    {
        auto *inbox = static_cast<Inbox *>(context);
        std::lock_guard<std::mutex> hold(inbox->lock);
        inbox->queued.push_back({message, wParam, Clock::now()});
    }
    size_t Waiting()
    {
        std::lock_guard<std::mutex> hold(lock);
        return queued.size();
    }
    // Takes the queued messages, as a window handling them would.
    std::vector<Message> TakeMessages()
    {
        std::vector<Message> taken;
        {
            std::lock_guard<std::mutex> hold(lock);
            taken = std::exchange(queued, {});
        }
        for (const Message &m : taken)
            WindowMessageTaken(hwnd, m.message, m.wParam);  // not under our lock: the sink runs under the poster's
        return taken;
    }
    // The kinds of the messages taken, in order.
    std::vector<UINT> Take()
    {
        std::vector<UINT> kinds;
        for (const Message &m : TakeMessages())
            kinds.push_back(m.message);
        return kinds;
    }
    // Waits up to `seconds` for the message; returns when it came, or nothing.
    std::optional<Clock::time_point> WaitFor(UINT wanted, double seconds)
    {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            for (const Message &m : TakeMessages())
                if (m.message == wanted)
                    return m.when;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::nullopt;
    }
    // Every message taken until `last` comes, or `seconds` pass.
    std::vector<UINT> TakeUntil(UINT last, double seconds)
    {
        std::vector<UINT> taken;
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until && std::find(taken.begin(), taken.end(), last) == taken.end()) {
            for (UINT m : Take())
                taken.push_back(m);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return taken;
    }
};
