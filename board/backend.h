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
#include "qandex_sim.h"
#include "settings.h"

class Capture;

// What an output starts with, filled once by the front.
struct Output {
    EventTarget events;                            // where its messages go
    const Settings &settings;                      // its range, clock, repeat times, channels and samples (not empty)
    size_t queueCapacity = QAN_AO_MEMORY_SAMPLES;  // stream memory: the most samples its queue holds
    bool armOnly = false;                          // arm: the first scan waits for Trigger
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
    // Starts an armed output with its first scan due at atNs on the boards'
    // clock (a real board: now); QAN_ERR_NOT_ARMED if it is not armed.
    virtual int32_t Trigger(int64_t, Notices &) { return QAN_ERR_NOT_ARMED; }
    virtual bool Armed() const { return false; }
    // Stream memory while output runs: appends the samples to the queue, or
    // refuses them all with QAN_ERR_QUEUE_FULL; the room left; the level;
    // the end of the stream; and the scans output and where the queue ran
    // dry (-1 if it has not), since the start.
    virtual int32_t Queue(const float *, size_t) { return QAN_ERR_BUSY; }
    virtual size_t QueueRoom() { return 0; }
    virtual void SetQueueLevel(size_t) {}
    virtual void EndStream(Notices &) {}
    virtual void StreamStatus(int64_t &scans, int64_t &underrun) const
    {
        scans = 0;
        underrun = -1;
    }
    // Does the output that has fallen due by now, so that what the calls tell is current.
    virtual void CatchUp(Notices &) {}
    // Passes completed since the last start, and clearing them.
    virtual int32_t RepeatCount() const = 0;
    virtual void ClearRepeatCount() = 0;

    // The analog inputs, numbered from 0; none unless the board has them.
    virtual int InputChannels() const { return 0; }
    // Reads input `channel` (of InputChannels) once in the range; a real
    // board refuses a range its inputs lack with a status of its own.
    virtual int32_t ReadInput(int, const Range &, double &) { return QAN_ERR_BOARD_NO_AI; }

    // What the test controls (qandex_sim.h) ask of a board; a board that
    // has no such thing does nothing.
    // When the output last started, on the boards' clock; false if the board cannot tell.
    virtual bool StartInstant(int64_t &) const { return false; }
    // Does the output that has fallen due by nowNs on the hand-driven clock.
    virtual void AdvanceTo(int64_t, Notices &) {}
    // The value the channel's converter produces now; false if the board cannot tell.
    virtual bool ProducedValue(int, double &) const { return false; }
    // Holds the output's supply for that long, as a stalled process would.
    virtual void Stall(uint32_t) {}
    // The capture of the board's output, which lives as long as the board; null if none.
    virtual Capture *OutputCapture() const { return nullptr; }
    // Hands the captures of the outputs to come to the sink; false if the board has no capture.
    virtual bool CaptureTo(QanSimCaptureSink, void *) { return false; }
};
