// SPDX-License-Identifier: LGPL-2.1-or-later
// What each kind of board does behind the library's front. The front owns the
// ids, the settings, the argument checks, the call log and injected failures;
// it calls a backend with the board's lock held by `hold`, the arguments
// checked against the library's own limits, and hands it at a start what the
// output is made of. A backend keeps its own state; it refuses what its board
// cannot do with a status (QAN_ERR_BOARD_ ones with their text set).
#pragma once

#include <cstdint>
#include <mutex>

#include "event_target.h"
#include "settings.h"

class Capture;

// What an output starts with, filled once by the front.
struct Output {
    EventTarget events;        // where its messages go
    const Settings &settings;  // its range, clock, repeat times, channels and samples (not empty)
};

class Backend {
public:
    virtual ~Backend() = default;

    // The channels the board outputs on, numbered from 0.
    virtual int Channels() const = 0;
    // Output has started and has not ended.
    virtual bool Running() const = 0;
    // After the front has stopped output and returned the settings to their
    // defaults: puts the output at the default range's zero.
    virtual int32_t Reset(const Range &range) = 0;
    // Before the front takes the setting: every channel's range, or one channel's.
    virtual int32_t SetRange(const Range &range) = 0;
    virtual int32_t SetChannelRange(int channel, const Range &range) = 0;
    // The period for scans of that many channels.
    virtual int32_t SetClock(float periodUs, int channels) = 0;
    // With one channel: the channel output is on. Several are 0 to n-1.
    virtual void EnableChannel(int16_t channel) = 0;

    // The calls below may release `hold` while they wait; the front then
    // looks at the board afresh.
    // Waits until an output that has ended has let go of the board.
    virtual void AwaitIdle(std::unique_lock<std::mutex> &hold) = 0;
    // Starts the output.
    virtual int32_t Start(const Output &output, std::unique_lock<std::mutex> &hold, Notices &out) = 0;
    // Stops output; the output holds its last value. Stopped on return.
    virtual void Stop(std::unique_lock<std::mutex> &hold) = 0;
    // Passes completed since the last start, and clearing them.
    virtual int32_t RepeatCount() const = 0;
    virtual void ClearRepeatCount() = 0;

    // What the test controls (qandex_sim.h) ask of a board; a board that
    // has no such thing does nothing.
    // Does the output that has fallen due by nowNs on the hand-driven clock.
    virtual void AdvanceTo(int64_t, Notices &) {}
    // The value the channel's converter produces now; false if the board cannot tell.
    virtual bool ProducedValue(int, double &) const { return false; }
    // Holds the output's supply for that long, as a stalled process would.
    virtual void Stall(uint32_t) {}
    // The capture of the board's output, which lives as long as the board; null if none.
    virtual Capture *OutputCapture() const { return nullptr; }
};
