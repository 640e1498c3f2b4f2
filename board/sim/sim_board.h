// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board: a converter of 16-bit codes over every range the
// library knows, and an output engine on the monotonic clock (or the tests'
// hand-driven one) whose thread runs under the library's lock.
#pragma once

#include "../board.h"

class SimBoard : public Backend {
public:
    int Channels() const override { return QAN_AO_CHANNELS; }
    bool Running(const Board &board) const override { return board.running; }
    int32_t Reset(Board &board) override;
    int32_t SetRange(Board &board, const Range &range) override;
    int32_t SetClock(Board &, float) override { return QAN_SUCCESS; }
    void EnableChannel(Board &, int16_t) override {}
    void AwaitIdle(Board &board, std::unique_lock<std::mutex> &hold) override;
    int32_t Start(Library &lib, Board &board, std::unique_lock<std::mutex> &hold, Notices &out) override;
    void Stop(Board &board, std::unique_lock<std::mutex> &hold) override;
    int32_t RepeatCount(const Board &board) const override { return board.repeatCount; }
    void ClearRepeatCount(Board &board) override { board.repeatCount = 0; }
};

// The output engine (engine.cpp). All take the library's lock as held by `hold`.
int64_t NowNs(const Library &lib);
// Returns QAN_ERR_NO_MEMORY, with output stopped, if the board cannot get what it needs.
int32_t StartOutput(Library &lib, Board &board, Notices &out);
// Waits until the board has no output thread left over: the thread of an
// output that has ended, or one that a stop on another thread is ending.
// Returns at once while output runs. Releases `hold` while it waits, so the
// caller must look at the board afresh.
void AwaitNoWorker(Board &board, std::unique_lock<std::mutex> &hold);
// Stops output and waits for the output thread; releases `hold` while it
// waits, so the caller must look at the board afresh (another thread may have
// released it meanwhile). Output is stopped on return.
void StopOutput(Board &board, std::unique_lock<std::mutex> &hold);
// Does all the output that has fallen due by nowNs.
void RunUntil(Board &board, int64_t nowNs, Notices &out);
