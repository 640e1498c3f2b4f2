// SPDX-License-Identifier: GPL-3.0-or-later
// The run's own capture of the simulated board (QanSimCaptureTo): the board
// hands its produced samples to this process, whatever QANDEX_CAPTURE holds,
// where they are counted and, for --verify, checked as they come.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "capture_check.h"

class PrivateCapture {
public:
    // Lets a test change a block before it is checked: its codes are those
    // of the vector, which it may edit, shorten or lengthen.
    using Edit = std::function<void(QanSimCaptureBlock &block, std::vector<uint16_t> &codes)>;

    // Counts only, or checks against `expected` too (kept by the caller).
    explicit PrivateCapture(const CaptureExpectation *expected, Edit edit = {});
    ~PrivateCapture();
    PrivateCapture(const PrivateCapture &) = delete;
    PrivateCapture &operator=(const PrivateCapture &) = delete;

    // Takes the capture of the board's outputs from its next start on; the library's status.
    int32_t Attach(uint16_t id);
    // Waits until `outputs` outputs have ended in the capture; false if the timeout came first.
    bool WaitEnded(int outputs, std::chrono::milliseconds timeout);
    // The samples produced by the outputs that have ended.
    uint64_t Produced();
    // What the check found (with a check asked for).
    VerifyReport Report(int outputs);

private:
    static void Sink(void *context, const QanSimCaptureBlock *block);
    void Take(const QanSimCaptureBlock &block);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<CaptureTally> m_tally;
    Edit m_edit;
    std::vector<uint16_t> m_edited;
    int m_ended = 0;
    uint64_t m_produced = 0;
    bool m_attached = false;
};
