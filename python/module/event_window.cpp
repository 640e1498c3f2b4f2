// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_window.h"

#include <chrono>
#include <utility>

EventWindow::EventWindow() : m_hwnd(WindowRegister(&EventWindow::Sink, this))
{
}

EventWindow::~EventWindow()
{
    Close();
}

void EventWindow::Close()
{
    HWND hwnd;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        hwnd = std::exchange(m_hwnd, nullptr);
    }
    // Outside our lock, which the sink takes under the registry's.
    if (hwnd)
        WindowUnregister(hwnd);
}

// Runs on the board's thread under the messaging core's lock: it only queues.
void EventWindow::Sink(void *context, UINT message, WPARAM wParam, LPARAM, BOOL coalesced)
{
    auto *self = static_cast<EventWindow *>(context);
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    {
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_queued.push_back({{message, now}, wParam, coalesced != FALSE});
    }
    self->m_arrived.notify_one();
}

std::vector<BoardEvent> EventWindow::Wait(double timeoutS)
{
    std::vector<Queued> taken;
    HWND hwnd;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_arrived.wait_for(
            hold, std::chrono::duration<double>(timeoutS), [this] { return !m_queued.empty() || m_woken; });
        m_woken = false;
        taken = std::exchange(m_queued, {});
        hwnd = m_hwnd;
    }
    std::vector<BoardEvent> events;
    for (const Queued &q : taken) {
        // Taken outside our lock: the sink runs under the poster's.
        if (q.coalesced && hwnd)
            WindowMessageTaken(hwnd, q.event.message, q.wParam);
        events.push_back(q.event);
    }
    return events;
}

void EventWindow::Wake()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_woken = true;
    }
    m_arrived.notify_all();
}
