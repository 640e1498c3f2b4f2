// SPDX-License-Identifier: GPL-3.0-or-later
// One open board through the device library's C interface. Every call
// throws LibraryFailure when the library refuses; the end of the object
// releases the board as Close does.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class EventWindow;

// Starts armed boards together, by one call of the library.
void TriggerTogether(const std::vector<uint16_t> &ids);

class BoardDevice {
public:
    explicit BoardDevice(const std::string &name);
    ~BoardDevice();
    BoardDevice(const BoardDevice &) = delete;
    BoardDevice &operator=(const BoardDevice &) = delete;

    uint16_t Id() const { return m_id; }
    bool IsOpen() const { return m_open; }
    int ChannelCount() const;
    // The console's set-up, in its order, for output on these channels
    // (one channel of any number, or channels 0 to n-1).
    // memoryType: QAN_AO_MEMORY_RING, or QAN_AO_MEMORY_STREAM for a queue fed while output runs.
    void Setup(const std::vector<int> &channels, int rangeCode, float clockUs, int memoryType,
        const EventWindow &events) const;
    // Copies count samples, interleaved scan by scan, into the output memory.
    void Write(const float *samples, int64_t count) const;
    // repeat 0 runs until stopped.
    void Start(int32_t repeat) const;
    // Everything a start does, its first scan waiting for a trigger (TriggerTogether).
    void Arm(int32_t repeat) const;
    void Stop() const;
    // Stream memory: the samples the queue has room for, the level below
    // which it reports, no more samples to come, and the scans output with
    // the scan of an underrun (-1 for none).
    int32_t QueueRoom() const;
    void SetQueueLevel(uint32_t samples) const;
    void EndStream() const;
    std::pair<int64_t, int64_t> StreamStatus() const;
    int32_t PassesDone() const;
    // Stops output, sends no more events, returns the channels to zero and
    // releases the board; once only. Throws the release's failure, the board
    // released all the same.
    void Close();
    // Lets go of the id without releasing the board, which another holder has open.
    void Forget() { m_open = false; }

private:
    uint16_t m_id = 0;
    std::atomic<bool> m_open{false};
};
