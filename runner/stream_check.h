// SPDX-License-Identifier: GPL-3.0-or-later
// --verify of a stream on the simulated board, as it plays: the board hands
// its produced samples to the run's own capture (QanSimCaptureTo), whatever
// QANDEX_CAPTURE and QANDEX_CAPTURE_LIMIT hold, and each sample's code is
// checked against the value the stream queued for it, and then forgotten,
// so that a stream of any length is checked in bounded memory and no file
// is made for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "converter.h"
#include "qandex_sim.h"
#include "run_summary.h"

class StreamCheck {
public:
    // Each channel of a scan with its range; periodUs the clock kept;
    // window: the most samples expected and not yet checked.
    StreamCheck(std::vector<const Range *> ranges, double periodUs, double toleranceLsb, size_t window);
    // Waits for the board's capture thread to have handed over all it was given.
    ~StreamCheck();
    StreamCheck(const StreamCheck &) = delete;
    StreamCheck &operator=(const StreamCheck &) = delete;

    // Takes the capture of the board's next output; the library's status.
    int32_t Attach(uint16_t id);
    // How many more samples Expect may take now.
    size_t Room();
    // The samples queued next, in order.
    void Expect(const float *samples, size_t count);
    // Once output has stopped: waits for the capture's END (false if the
    // timeout came first) and reports on `scans` scans produced.
    bool WaitEnded(std::chrono::milliseconds timeout);
    VerifyReport Finish(int64_t scans);

private:
    static void Sink(void *context, const QanSimCaptureBlock *block);
    void Take(const QanSimCaptureBlock &block);
    void Sample(uint64_t flat, uint16_t code);
    void Mismatch(uint64_t flat, int64_t seen);

    std::vector<const Range *> m_ranges;
    size_t m_channels;
    double m_periodUs, m_toleranceLsb;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<float> m_ring;  // sample k at k % size, for k from m_checked to m_expected
    uint64_t m_expected = 0, m_checked = 0;
    bool m_attached = false, m_ended = false, m_periodOk = true;
    VerifyReport m_report;
    uint64_t m_lost = 0;
};
