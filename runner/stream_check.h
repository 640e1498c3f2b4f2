// SPDX-License-Identifier: GPL-3.0-or-later
// --verify of a stream on the simulated board, as it plays: the board's
// capture comes through a FIFO to a thread of its own, which checks each
// sample's code against the value the stream queued for it, and then
// forgets it, so that a stream of any length is checked in bounded memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter.h"
#include "run_summary.h"

class StreamCheck {
public:
    // Each channel of a scan with its range; periodUs the clock kept;
    // window: the most samples expected and not yet checked.
    StreamCheck(std::vector<const Range *> ranges, double periodUs, double toleranceLsb, size_t window);
    ~StreamCheck();

    // Makes the FIFO in dir and starts reading it; false with error if it cannot.
    bool Open(const std::string &dir, std::string &error);
    const std::string &Path() const { return m_path; }
    // How many more samples Expect may take now.
    size_t Room();
    // The samples queued next, in order.
    void Expect(const float *samples, size_t count);
    // Once the capture is written and closed: waits for the reader and
    // reports on `scans` scans produced.
    VerifyReport Finish(int64_t scans);

private:
    void Read();
    void Line(const char *p, const char *end);
    void Mismatch(uint64_t flat, int64_t seen);

    std::vector<const Range *> m_ranges;
    size_t m_channels;
    double m_periodUs, m_toleranceLsb;
    std::string m_path;
    int m_fd = -1;

    std::mutex m_lock;
    std::condition_variable m_freed;
    std::vector<float> m_ring;  // sample k at k % size, for k from m_checked to m_expected
    uint64_t m_expected = 0, m_checked = 0;
    bool m_stop = false;

    // The reader's own.
    VerifyReport m_report;
    uint64_t m_lost = 0, m_malformed = 0;
    std::thread m_thread;
};
