// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board: a converter of 16-bit codes over every range the
// library knows, and an output engine on the monotonic clock (or the tests'
// hand-driven one) whose thread runs under the board's lock. The settings it
// checks and stores are in sim_board.cpp, the engine in engine.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analog_model.h"
#include "backend.h"
#include "capture.h"
#include "sim_clock.h"
#include "stream/sample_queue.h"

class SimBoard : public Backend {
public:
    // `lock` is the board's lock, which the front holds for its calls.
    SimBoard(std::mutex &lock, std::string name, int channels)
        : m_lock(lock), m_name(std::move(name)), m_ranges(static_cast<size_t>(channels)),
          m_present(static_cast<size_t>(channels))
    {
    }

    int Channels() const override { return static_cast<int>(m_present.size()); }
    bool Running() const override { return m_running; }
    int32_t Reset(const Range &range) override;
    int32_t SetRange(const Range &range) override;
    int32_t SetChannelRange(int channel, const Range &range) override;
    int32_t SetClock(float, int) override { return QAN_SUCCESS; }
    void EnableChannel(int16_t channel) override { m_channel = static_cast<size_t>(channel); }
    void AwaitIdle(std::unique_lock<std::mutex> &hold) override;
    int32_t Start(const Output &output, std::unique_lock<std::mutex> &hold, Notices &out) override;
    void Stop(std::unique_lock<std::mutex> &hold) override;
    int32_t RepeatCount() const override { return m_repeatCount; }
    void ClearRepeatCount() override { m_repeatCount = 0; }

    int32_t Trigger(int64_t atNs, Notices &out) override;
    bool Armed() const override { return m_armed; }
    int32_t Queue(const float *samples, size_t count) override;
    size_t QueueRoom() override { return m_queue.Room(); }
    void SetQueueLevel(size_t samples) override;
    void EndStream(Notices &out) override;
    void StreamStatus(int64_t &scans, int64_t &underrun) const override;
    void CatchUp(Notices &out) override { RunUntil(SimNowNs(), out); }
    bool StartInstant(int64_t &ns) const override;

    void AdvanceTo(int64_t nowNs, Notices &out) override { RunUntil(nowNs, out); }
    bool ProducedValue(int channel, double &value) const override;
    Capture *OutputCapture() const override { return m_capture.get(); }
    bool CaptureTo(QanSimCaptureSink sink, void *context) override;

    // Input c reads output c through the analog model (analog_input.cpp in sim/).
    int InputChannels() const override { return Channels(); }
    int32_t ReadInput(int channel, const Range &range, double &value) override;
    void SetAnalogModel(const AnalogModel &model);

    // The most output threads that have run at once on one board since the last clear.
    static int MostOutputThreads();
    static void ClearMostOutputThreads();

private:
    // The output engine (engine.cpp). All take the board's lock as held by `hold`.
    // Returns QAN_ERR_NO_MEMORY, with output stopped, if the board cannot get what it needs.
    int32_t StartOutput(const Output &output, Notices &out);
    // Waits until the board has no output thread left over: the thread of an
    // output that has ended, or one that a stop on another thread is ending.
    // Returns at once while output runs. Releases `hold` while it waits, so the
    // caller must look at the board afresh.
    void AwaitNoWorker(std::unique_lock<std::mutex> &hold);
    // Stops output and waits for the output thread; releases `hold` while it
    // waits, so the caller must look at the board afresh (another thread may have
    // released it meanwhile). Output is stopped on return.
    void StopOutput(std::unique_lock<std::mutex> &hold);
    // Starts the output armed by StartOutput, its first scan due at startNs.
    int32_t Launch(int64_t startNs, Notices &out);
    // Does all the output that has fallen due by nowNs.
    void RunUntil(int64_t nowNs, Notices &out);
    // Stream memory: the scans due by `due`, from the queue (stream_engine.cpp).
    void RunStream(uint64_t due, Notices &out);
    // Ends a stream's output: all out as asked, or dry at scan m_done.
    void FinishStream(bool underrun, Notices &out);
    // The real-time output thread.
    void Work();
    // When the output thread should next wake.
    int64_t NextWakeNs(int64_t nowNs) const;
    bool BeginCapture(const char *path);
    void EndCapture();

    std::mutex &m_lock;  // the board's lock: the front's calls and the output thread hold it
    const std::string m_name;

    // The converters, one a channel.
    std::vector<const Range *> m_ranges;  // the ranges they convert in
    std::vector<uint16_t> m_present;      // their present codes
    size_t m_channel = 0;                 // the channel one channel's output is on

    // The output in progress.
    bool m_running = false;         // started and not yet ended
    std::vector<uint16_t> m_codes;  // the output memory as converter codes, fixed at start
    size_t m_scanChannels = 1;      // the channels of a scan, interleaved in m_codes
    size_t m_firstChannel = 0;      // the channel of a scan's first sample
    size_t m_passScans = 0;         // the scans of a pass
    int64_t m_startNs = 0;          // when it started, on the boards' clock
    double m_periodNs = 0;          // the sampling clock period: the time of a scan
    uint64_t m_done = 0;            // scans completed since the start
    uint64_t m_total = 0;           // scans in a finite output; 0 repeats until stopped
    int32_t m_repeatCount = 0;      // passes completed since the start
    EventTarget m_events;           // where its messages go
    bool m_capturing = false;       // produced samples go to m_capture
    bool m_fault = false;           // a sample of the memory is NaN
    bool m_armed = false;           // set up, its first scan waiting for a trigger

    // Stream memory.
    bool m_stream = false;
    SampleQueue m_queue;            // the samples not yet output
    std::vector<uint16_t> m_batch;  // the codes of the scans being output
    size_t m_queueLevel = 0;        // AOM_QUEUE_LOW below this many samples; 0 for none
    bool m_lowArmed = false;        // AOM_QUEUE_LOW may go: a set-data came since the last
    bool m_streamEnd = false;       // no samples follow those queued
    int64_t m_underrun = -1;        // the scan that found the queue dry

    // The output thread.
    std::thread m_worker;              // runs the output on the real clock
    bool m_stopRequested = false;      // a stop asks it to end
    std::condition_variable m_wake;    // wakes it for a stop
    bool m_joining = false;            // a call is waiting, lock released, for it to end
    std::condition_variable m_joined;  // calls that would end or start a thread wait here for that
    int m_outputThreads = 0;           // output threads running on this board: never more than one

    std::unique_ptr<Capture> m_capture;  // made at the first output captured, kept for the next
    QanSimCaptureSink m_sink = nullptr;  // the caller's own capture of the outputs to come, or null
    void *m_sinkContext = nullptr;

    AnalogModel m_model;      // what the output really is for a code (QANDEX_ANALOG)
    std::mt19937_64 m_noise;  // the inputs' noise, seeded from the model
};
