// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_events.h"

#include <utility>

#include "qandex.h"

// Counts board messages by kind across two threads. Sink, registered with this object as its
// context, queues each message under m_lock and signals m_arrived; Wait empties the queue into
// running totals. Only Wait touches m_counts, outside the lock, so one thread at a time may call
// it. m_hwnd is declared last, so the lock and queue exist before a message can arrive.
BoardEvents::BoardEvents() : m_hwnd(WindowRegister(&BoardEvents::Sink, this))
{
}

BoardEvents::~BoardEvents()
{
    WindowUnregister(m_hwnd);
}

// Runs on the board's thread under the messaging core's lock: it only queues.
void BoardEvents::Sink(void *context, UINT message, WPARAM wParam, LPARAM, BOOL coalesced)
{
    auto *self = static_cast<BoardEvents *>(context);
    {
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_queued.push_back({message, wParam, coalesced != FALSE});
    }
    self->m_arrived.notify_one();
}

EventCounts BoardEvents::Wait(std::chrono::milliseconds timeout)
{
    std::vector<Message> taken;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate covers messages queued before the call and spurious wake-ups; if nothing
        // comes in time, the counts are returned unchanged.
        m_arrived.wait_for(hold, timeout, [this] { return !m_queued.empty(); });
        taken = std::exchange(m_queued, {});
    }
    for (const Message &m : taken) {
        // Taken outside our lock: the sink runs under the poster's.
        if (m.coalesced)
            WindowMessageTaken(m_hwnd, m.message, m.wParam);
        switch (m.message) {
        case AOM_OUTPUT_START: ++m_counts.starts; break;
        case AOM_OUTPUT_END: ++m_counts.ends; break;
        case AOM_REPEAT_COUNT: ++m_counts.repeats; break;
        case AOM_CLOCK_ERROR: ++m_counts.clockErrors; break;
        case AOM_DA_ERROR: ++m_counts.conversionErrors; break;
        case AOM_UNDERRUN: ++m_counts.underruns; break;
        case AOM_QUEUE_LOW: ++m_counts.queueLows; break;
        default: break;
        }
    }
    return m_counts;
}
