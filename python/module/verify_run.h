// SPDX-License-Identifier: GPL-3.0-or-later
// One output checked as tandrel-run --verify checks it, by the same check
// (check/): on the simulated board through a capture of the process's own
// (PrivateCapture), on a real board through the analog input loopback, at
// the loopback's bound. Throws VerifyUnavailable where the board cannot be
// checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture_check.h"
#include "comedi_loopback.h"
#include "private_capture.h"
#include "verify_report.h"

class BoardDevice;

class VerifyRun {
public:
    VerifyRun(
        const std::string &device, const std::vector<int> &channels, int rangeCode, float clockUs, double toleranceLsb);
    ~VerifyRun();
    VerifyRun(const VerifyRun &) = delete;
    VerifyRun &operator=(const VerifyRun &) = delete;

    // Just before the start, with the samples written (scans interleaved,
    // channel after channel; count in all); and just after the output has ended.
    void Starting(const BoardDevice &device, const float *samples, int64_t count, int64_t scans);
    void Ended();
    // What the check found, for passes done of those requested (0: forever).
    VerifyReport Finish(int64_t passesRequested, int64_t passesDone, bool stoppedEarly);

private:
    bool m_comedi = false;
    std::vector<int> m_channels;
    int m_rangeCode = 0;
    int64_t m_scans = 0;
    uint16_t m_id = 0;
    CaptureExpectation m_expected;  // the codes wanted, the period the board keeps
    std::optional<PrivateCapture> m_capture;
    ComediLoopback m_loopback;
    std::chrono::steady_clock::time_point m_start, m_end;
};
