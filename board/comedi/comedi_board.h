// SPDX-License-Identifier: LGPL-2.1-or-later
// A real D/A board through its Linux comedi driver: the first analog output
// subdevice, on one channel or several, output by a comedi command on the board's own
// clock that a feeder thread keeps supplied from the waveform.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"

typedef struct comedi_t_struct comedi_t;
typedef struct comedi_cmd_struct comedi_cmd;

class ComediBoard : public Backend {
public:
    // Opens /dev/comedi<minor>; a failure's status has its text set.
    static int32_t Open(int minor, std::unique_ptr<ComediBoard> &board);
    ~ComediBoard() override;  // stops output and closes the device

    int Channels() const override { return m_channels; }
    bool Running() const override { return m_running; }
    // The default range, else the board's first, on channel 0, at its zero.
    int32_t Reset(const Range &range) override;
    // The board's own range of these ends and unit, with the output at its zero:
    // every channel's, or one channel's.
    int32_t SetRange(const Range &range) override;
    int32_t SetChannelRange(int channel, const Range &range) override;
    // A period the board keeps to within 0.01 %.
    int32_t SetClock(float periodUs, int channels) override;
    void EnableChannel(int16_t channel) override { m_channel = channel; }
    void AwaitIdle(std::unique_lock<std::mutex> &) override {}
    int32_t Start(const Output &output, std::unique_lock<std::mutex> &hold, Notices &out) override;
    void Stop(std::unique_lock<std::mutex> &) override { StopFeeder(); }
    // Starts an armed command by its internal trigger; the instant is the driver's now.
    int32_t Trigger(int64_t atNs, Notices &out) override;
    bool Armed() const override { return m_armed; }
    int32_t Queue(const float *samples, size_t count) override;
    size_t QueueRoom() override;
    void EndStream(Notices &out) override;
    void StreamStatus(int64_t &scans, int64_t &underrun) const override;
    int32_t RepeatCount() const override { return m_repeatCount; }
    void ClearRepeatCount() override { m_repeatCount = 0; }

    // The first analog input subdevice (comedi_input.cpp).
    int InputChannels() const override;
    int32_t ReadInput(int channel, const Range &range, double &value) override;

    // Holds the feeder for the given time, as a stalled process would.
    void Stall(uint32_t milliseconds) override;

private:
    ComediBoard() = default;
    int32_t Zero();                    // outputs each channel's range's zero on every channel now
    int32_t ZeroChannel(int channel);  // and on one channel
    int32_t FindRangeIndex(int channel, const Range &range, unsigned &index);
    unsigned RangeIndex(int channel) const { return m_rangeIndices[static_cast<size_t>(channel)]; }
    bool HasRange(int channel) const;                // false if the driver cannot tell the channel's range
    void StopFeeder();                               // ends output; the output holds its last value
    int32_t DriverError(const char *call);           // QAN_ERR_BOARD_DRIVER with comedilib's message
    uint32_t Code(int channel, double value) const;  // the nearest code of the channel's range
    uint32_t ZeroCode(int channel) const;            // the code of its range's zero
    // The output command, tested with the driver (see its definition).
    int TestCommand(comedi_cmd &cmd, std::vector<unsigned> &chanlist, int channels, unsigned periodNs, unsigned stopSrc,
        unsigned stopArg);
    bool WriteSome(int &error);  // as much as the buffer takes; false on error
    void Feed();                 // the feeder thread
    bool Step(Notices &out);     // one round of the feeder; false once output is over
    void Finish(uint32_t eventBit, UINT message, Notices &out, LPARAM lParam = 0);
    // Stream memory (comedi_stream.cpp): the queue of codes the feeder writes from.
    bool BeginStream(const Output &output, bool &fault);
    bool WriteStream(int &error);
    bool StepStream(Notices &out);
    void Encode(const float *samples, size_t count, std::vector<unsigned char> &into, bool &fault) const;

    comedi_t *m_dev = nullptr;
    std::string m_path;
    unsigned m_subdevice = 0;
    int m_channels = 0;
    uint32_t m_maxdata = 0;
    size_t m_sampleBytes = 2;
    std::vector<unsigned> m_rangeIndices;  // each channel's range, as the driver numbers them
    unsigned m_periodNs = 1000000;
    int16_t m_channel = 0;

    // Output in progress: whole passes of codes as the driver takes them,
    // and how far the feeder has got.
    std::vector<unsigned char> m_block;
    uint64_t m_passBytes = 0;
    uint64_t m_bufferBytes = 0;  // the driver's buffer
    uint64_t m_totalBytes = 0;   // 0 repeats until stopped
    uint64_t m_writtenBytes = 0;
    EventTarget m_events;  // where the output's messages go

    std::thread m_feeder;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    std::atomic<bool> m_running{false};
    bool m_armed = false;                  // the command is set up and primed, waiting for its trigger
    std::atomic<bool> m_triggered{false};  // the feeder may touch the device
    bool m_fault = false;                  // a sample of the output is NaN

    // Stream memory: codes queued and not yet written, under m_lock, as the
    // front queues them while the feeder writes.
    bool m_stream = false;
    std::vector<unsigned char> m_queue;
    size_t m_queueHead = 0;
    size_t m_queueCapacity = 0;  // in samples
    int m_scanChannels = 1;
    std::atomic<bool> m_streamEnd{false};
    std::atomic<int64_t> m_scansDone{0};
    std::atomic<int64_t> m_underrun{-1};
    std::atomic<int32_t> m_repeatCount{0};
    std::atomic<int64_t> m_stallUntilNs{0};
};
