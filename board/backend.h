// SPDX-License-Identifier: LGPL-2.1-or-later
// What each kind of board does behind the library's front. The front owns the
// ids, the settings, the argument checks, the call log and injected failures;
// it calls a backend with the library's lock held, the id and arguments
// checked against the library's own limits. A backend refuses what its board
// cannot do with a status (QAN_ERR_BOARD_ ones with their text set).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct Board;
struct Library;
struct Range;
struct Notice;

class Backend {
public:
    virtual ~Backend() = default;

    // The channels the board outputs on, numbered from 0.
    virtual int Channels() const = 0;
    // Output has started and has not ended.
    virtual bool Running(const Board &board) const = 0;
    // After the front has stopped output and returned the settings to their
    // defaults: puts the output at the default range's zero.
    virtual int32_t Reset(Board &board) = 0;
    // Before the front takes the setting.
    virtual int32_t SetRange(Board &board, const Range &range) = 0;
    virtual int32_t SetClock(Board &board, float periodUs) = 0;
    virtual void EnableChannel(Board &board, int16_t channel) = 0;

    // The calls below may release `hold` while they wait; the front then
    // looks at the board afresh.
    // Waits until an output that has ended has let go of the board.
    virtual void AwaitIdle(Board &board, std::unique_lock<std::mutex> &hold) = 0;
    // Starts output of the board's samples with its settings.
    virtual int32_t Start(Library &lib, Board &board, std::unique_lock<std::mutex> &hold,
                          std::vector<Notice> &out) = 0;
    // Stops output; the output holds its last value. Stopped on return.
    virtual void Stop(Board &board, std::unique_lock<std::mutex> &hold) = 0;
    // Passes completed since the last start, and clearing them.
    virtual int32_t RepeatCount(const Board &board) const = 0;
    virtual void ClearRepeatCount(Board &board) = 0;
};
