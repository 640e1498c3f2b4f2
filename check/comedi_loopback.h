// SPDX-License-Identifier: GPL-3.0-or-later
// What tandrel-run looks at on a real board beside the device library: the
// clock period the driver really keeps, and, for --verify, the analog input
// loopback (on the kernel's virtual board comedi_test, input channel N reads
// the last code written to output channel N).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "verify_report.h"
#include "wanted_codes.h"

struct comedi_t_struct;

// The slowest rate at which the loopback shows every sample: comedi_test
// updates its input once a tick of 8 ms, keeping only the last scan, and the
// library's feeder adds its own delay, so a sample must last this long to
// be read in the middle of its time.
constexpr double kLoopbackMinClockUs = 40000;

// How long the input is read on after the output ends, for the loopback
// shows a sample a while after the board has taken it. (Compare finds the
// output's own delay after the start, up to half a second.)
constexpr std::chrono::milliseconds kLoopbackLatency{100};

class ComediLoopback {
public:
    ComediLoopback() = default;
    ~ComediLoopback();
    ComediLoopback(const ComediLoopback &) = delete;
    ComediLoopback &operator=(const ComediLoopback &) = delete;

    // Opens the board at path (/dev/comediN) on a handle of its own. False
    // with error when it cannot be opened.
    bool Open(const std::string &path, std::string &error);
    bool IsOpen() const { return m_dev != nullptr; }
    // The period in microseconds the analog output's timer keeps for this
    // one, as its driver rounds it; 0 when the driver does not say.
    double KeptPeriodUs(int channel, float periodUs) const;
    // Steps of the output's converter (maxdata + 1).
    int64_t OutputSteps(int channel) const;
    // True when the board has an analog input channel of that number to read back.
    bool HasLoopback(int channel) const;

    // Reads the input channels every millisecond on a thread of its own, from now until Stop.
    void Start(const std::vector<int> &channels);
    void Stop();

    // Compares what was read with the codes wanted for each scan of a pass,
    // for each channel, for `total` scans at `periodUs` from the start.
    VerifyReport Compare(
        const std::vector<std::vector<WantedCode>> &codes, int64_t total, double periodUs, double toleranceLsb) const;

private:
    struct Reading {
        double tUs;  // since Start
        int64_t code;
    };
    void Poll();
    void CompareChannel(size_t c, const std::vector<WantedCode> &codes, int64_t total, double periodUs,
        double toleranceLsb, VerifyReport &report, double &delayUs) const;

    void *m_dev = nullptr;  // comedi_t, kept opaque so that only the .cpp needs comedilib
    int m_ao = -1, m_ai = -1;
    std::vector<int> m_channels;
    std::vector<std::vector<Reading>> m_readings;  // a list for each channel
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_start;
};
