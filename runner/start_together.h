// SPDX-License-Identifier: GPL-3.0-or-later
// The start of several boards' outputs by one call: each board's run arms
// its board and comes here; the last to come starts them all with
// QanTriggerAoBoards, so that their first scans fall due together. A board
// that leaves instead (it failed to open, set up or arm) leaves every other
// one unstarted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class StartTogether {
public:
    explicit StartTogether(size_t boards);

    // Board `index`, armed as `id`, waits for the others; the trigger's
    // status, or nothing where a board left before every one was armed.
    std::optional<int32_t> Start(size_t index, uint16_t id);
    // Board `index` arms no more: a start still waited for will not come.
    void Leave();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint16_t> m_ids;
    size_t m_arrived = 0;
    uint64_t m_starts = 0;  // the starts done
    int32_t m_status = 0;   // the latest start's
    bool m_broken = false;
};
