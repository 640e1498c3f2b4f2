// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_check.h"

#include <cmath>

#include "wanted_codes.h"

// Checks the converter codes of a simulated board against the samples queued for it, while the
// stream runs. Expect puts samples in a ring; capture blocks come through Sink to Take, which has
// Sample compare them and so free their places. One lock guards the ring, the counters and the
// report, as blocks may come on another thread. Attach comes before output starts, and Finish
// follows WaitEnded once it has stopped.
StreamCheck::StreamCheck(std::vector<const Range *> ranges, double periodUs, double toleranceLsb, size_t window)
    : m_ranges(std::move(ranges)), m_channels(m_ranges.size()), m_periodUs(periodUs), m_toleranceLsb(toleranceLsb),
      m_ring(window)
{
    m_report.timingMismatches = 0;
    for (size_t c = 0; c < m_channels; ++c)
        m_report.channels.push_back({static_cast<int>(c), 0, 0, 0});
}

StreamCheck::~StreamCheck()
{
    // The board was given `this` as the sink's context, so the object has to outlive the blocks
    // still on their way.
    if (m_attached)
        QanSimWaitForCaptures(10000);
}

int32_t StreamCheck::Attach(uint16_t id)
{
    int32_t status = QanSimCaptureTo(id, &StreamCheck::Sink, this);
    m_attached = status == QAN_SUCCESS;
    return status;
}

size_t StreamCheck::Room()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // m_checked never passes m_expected, so this cannot wrap: a ring of 1000 with 5000 expected
    // and 4400 checked has room for 400.
    return m_ring.size() - static_cast<size_t>(m_expected - m_checked);
}

// count must not exceed Room, or samples not yet checked are overwritten before their codes come.
void StreamCheck::Expect(const float *samples, size_t count)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < count; ++i)
        m_ring[(m_expected + i) % m_ring.size()] = samples[i];
    m_expected += count;
}

void StreamCheck::Sink(void *context, const QanSimCaptureBlock *block)
{
    static_cast<StreamCheck *>(context)->Take(*block);
}

void StreamCheck::Take(const QanSimCaptureBlock &block)
{
    std::lock_guard<std::mutex> hold(m_lock);
    switch (block.kind) {
    // The clock is judged here once, to one part in 10^9; a wrong one makes the samples that
    // follow timing mismatches, though their codes are still compared.
    case QAN_SIM_CAPTURE_BEGIN: m_periodOk = std::fabs(block.periodUs - m_periodUs) <= 1e-9 * m_periodUs; break;
    case QAN_SIM_CAPTURE_SAMPLES:
        for (uint64_t i = 0; i < block.count; ++i)
            Sample(block.first + i, block.codes[i]);
        if (!m_periodOk)
            m_report.timingMismatches += static_cast<int64_t>(block.count);
        break;
    case QAN_SIM_CAPTURE_LOST:
        // Lost unseen: counted as not seen, and their place in the ring freed.
        m_lost += block.count;
        // Held to m_expected so that Room cannot wrap, and never moved back, so that places
        // already freed stay free.
        m_checked = std::max(m_checked, std::min(block.first + block.count, m_expected));
        break;
    case QAN_SIM_CAPTURE_END:
        m_report.produced = static_cast<int64_t>(block.count);
        m_ended = true;
        break;
    default: break;
    }
    m_changed.notify_all();
}

// flat counts samples scan by scan: with 2 channels, flat 7 is scan 3, channel 1. Only the first
// mismatch is kept in detail.
void StreamCheck::Mismatch(uint64_t flat, int64_t seen)
{
    ++m_report.channels[flat % m_channels].mismatches;
    if (m_report.mismatches++ == 0) {
        m_report.haveFirst = true;
        m_report.firstIndex = static_cast<int64_t>(flat / m_channels);
        m_report.firstChannel = static_cast<int>(flat % m_channels);
        m_report.firstSeen = seen;
    }
}

// One produced sample, under the lock.
void StreamCheck::Sample(uint64_t flat, uint16_t code)
{
    if (flat < m_checked || flat >= m_expected) {
        Mismatch(flat, code);  // a sample the stream did not queue there
        return;
    }
    float sample = m_ring[flat % m_ring.size()];
    // This also passes over samples skipped without a LOST block; Finish finds those as missing.
    m_checked = flat + 1;
    const Range &r = *m_ranges[flat % m_channels];
    WantedCode wanted = WantedCodeOf(r.low, r.high, 65536, r.zero, sample);
    int64_t error = wanted.ErrorOf(code);
    ChannelVerify &c = m_report.channels[flat % m_channels];
    ++c.compared;
    ++m_report.compared;
    c.maxErrorLsb = std::max(c.maxErrorLsb, error);
    m_report.maxErrorLsb = std::max(m_report.maxErrorLsb, error);
    if (static_cast<double>(error) > m_toleranceLsb) {
        // Has to come before Mismatch, which raises the count tested here.
        if (m_report.mismatches == 0)
            m_report.firstWanted = wanted.code;
        Mismatch(flat, code);
    }
}

bool StreamCheck::WaitEnded(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, timeout, [&] { return m_ended; });
}

VerifyReport StreamCheck::Finish(int64_t scans)
{
    std::lock_guard<std::mutex> hold(m_lock);
    VerifyReport report = m_report;
    // Every sample produced must have been compared: one lost from the
    // capture, or never handed over, is counted as not seen, with its reason.
    int64_t wanted = std::max<int64_t>(scans, 0) * static_cast<int64_t>(m_channels);
    if (m_ended && report.produced != wanted)
        report.notSeenWhy.push_back({"capture_missing", std::abs(report.produced - wanted),
            "the board's capture counted " + std::to_string(report.produced) + " samples produced, the stream " +
                std::to_string(wanted)});
    report.produced = wanted;
    int64_t lost = static_cast<int64_t>(m_lost);
    if (lost)
        report.notSeenWhy.push_back({"capture_gaps", lost,
            std::to_string(lost) + " samples were dropped from the capture before they were checked"});
    // With 100 scans of 2 channels, 190 compared and 6 lost, wanted is 200, so 4 are missing and
    // notSeen becomes 10.
    if (int64_t missing = wanted - report.compared - lost; missing > 0)
        report.notSeenWhy.push_back(
            {"capture_missing", missing, std::to_string(missing) + " samples produced never came through the capture"});
    if (!m_ended)
        report.notSeenWhy.push_back({"capture_ended", 0, "the board's capture did not end"});
    report.notSeen = std::max<int64_t>(wanted - report.compared, 0);
    report.method = "the run's own capture of the simulated board, checked as the stream plays: every produced "
                    "sample's converter code against the value streamed for it, quantised apart from the library, "
                    "and the board's clock against the one asked for";
    return report;
}
