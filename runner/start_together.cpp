// SPDX-License-Identifier: GPL-3.0-or-later
#include "start_together.h"

#include "qandex.h"

StartTogether::StartTogether(size_t boards) : m_ids(boards)
{
}

std::optional<int32_t> StartTogether::Start(size_t index, uint16_t id)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_broken)
        return std::nullopt;
    m_ids[index] = id;
    if (++m_arrived == m_ids.size()) {
        m_status = QanTriggerAoBoards(m_ids.data(), static_cast<int32_t>(m_ids.size()));
        m_arrived = 0;
        ++m_starts;
        m_changed.notify_all();
        return m_status;
    }
    // The next start needs this board too, so that the status read here is still this start's.
    uint64_t starts = m_starts;
    m_changed.wait(hold, [&] { return m_starts != starts || m_broken; });
    if (m_starts != starts)
        return m_status;
    return std::nullopt;
}

void StartTogether::Leave()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_broken = true;
    m_changed.notify_all();
}
