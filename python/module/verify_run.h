// SPDX-License-Identifier: GPL-3.0-or-later
// One output checked as tandrel-run --verify checks it: on the simulated
// board through a capture of its own, on a real board through the analog
// input loopback, at the loopback's bound. Throws VerifyUnavailable where
// the board cannot be checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "comedi_loopback.h"
#include "run_summary.h"

class VerifyRun {
public:
    VerifyRun(
        const std::string &device, const std::vector<int> &channels, int rangeCode, float clockUs, double toleranceLsb);
    ~VerifyRun();
    VerifyRun(const VerifyRun &) = delete;
    VerifyRun &operator=(const VerifyRun &) = delete;

    // Just before the start, and just after the output has ended.
    void Starting();
    void Ended();
    // Compares what the board produced with samples (scans interleaved,
    // channel after channel; count in all), for passes done of those requested (0: forever).
    VerifyReport Finish(const float *samples, int64_t count, int64_t scans, int64_t passesRequested, int64_t passesDone,
        bool stoppedEarly) const;

private:
    bool m_comedi = false;
    std::vector<int> m_channels;
    int m_rangeCode = 0;
    double m_periodUs = 0;  // the period the board keeps
    double m_toleranceLsb = 0;
    std::string m_capturePath;
    uint64_t m_captureOffset = 0;
    bool m_ownCapture = false;
    ComediLoopback m_loopback;
    std::chrono::steady_clock::time_point m_start, m_end;
};
