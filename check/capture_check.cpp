// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_check.h"

#include <cmath>

namespace {

// Folds a capture's blocks into running figures as they arrive, without keeping the samples. Take
// follows m_next, the flat index due next, where a flat index is the scan times the channel count
// plus the channel. Samples in a block go through Sample to be compared, and breaks in the
// sequence are counted by their kind. Report works on a copy of the figures and adds a reason for
// each kind of unseen sample, so calling it does not disturb the tally.
std::string Count(uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Keeps a reference to expected, not a copy, so the caller must keep it alive as long as the
// tally. The channel entries are made here because Sample and Mismatch index them by flat % m_n.
CaptureTally::CaptureTally(const CaptureExpectation &expected) : m_expected(expected), m_n(expected.codes.size())
{
    for (size_t c = 0; c < m_n; ++c)
        m_report.channels.push_back({static_cast<int>(c), 0, 0, 0});
    m_report.timingMismatches = 0;
    m_report.method = "capture of the simulated board: every produced sample's converter code against the file's "
                      "values quantised apart from the library, and the board's clock against the one asked for";
}

void CaptureTally::Take(const QanSimCaptureBlock &block)
{
    switch (block.kind) {
    case QAN_SIM_CAPTURE_BEGIN:
        m_next = 0;
        // The tolerance is relative: for a period of 100 us it is 1e-7 us, enough for rounding in
        // the arithmetic but not for another clock setting.
        m_periodOk = std::fabs(block.periodUs - m_expected.periodUs) <= 1e-9 * m_expected.periodUs;
        break;
    case QAN_SIM_CAPTURE_SAMPLES:
        if (block.first != m_next) {
            // Samples out of their place: those skipped were not there.
            if (block.first > m_next) {
                // A skipped run is charged as one mismatch, at its first sample and with -1 for
                // the code, while m_missing counts all of it: with 10 due and a block that starts
                // at 14, that is 1 mismatch and 4 missing.
                Mismatch(m_next, -1);
                m_missing += block.first - m_next;
                ++m_missingRuns;
            } else {
                Mismatch(block.first, -1);  // again: the board produced one twice
            }
        }
        for (uint64_t i = 0; i < block.count; ++i)
            Sample(block.first + i, block.codes[i]);
        if (!m_periodOk)
            m_report.timingMismatches += static_cast<int64_t>(block.count);
        m_next = block.first + block.count;
        break;
    case QAN_SIM_CAPTURE_LOST:
        if (block.first > m_next) {
            m_missing += block.first - m_next;
            ++m_missingRuns;
        }
        m_lost += block.count;
        ++m_lostRuns;
        m_next = block.first + block.count;
        break;
    case QAN_SIM_CAPTURE_END:
        // The END's count is what the output produced: 100 with m_next at 90 leaves 10 cut short.
        // The place is kept for the first such output only, the sum for all of them.
        if (block.count > m_next) {
            if (!m_cutShort) {
                m_endedAt = m_next;
                m_endedOf = block.count;
            }
            m_cutShort += block.count - m_next;
        }
        m_produced += static_cast<int64_t>(block.count);
        ++m_ended;
        break;
    default: break;
    }
}

void CaptureTally::Sample(uint64_t flat, uint16_t code)
{
    const std::vector<WantedCode> &codes = m_expected.codes[flat % m_n];
    // With 2 channels, flat index 7 is scan 3 of channel 1. If a pass has 3 scans, that wants code
    // 0 of the channel's list, as each pass starts the list again. The list must not be empty.
    const WantedCode &wanted = codes[(flat / m_n) % codes.size()];
    int64_t error = wanted.ErrorOf(code);
    ChannelVerify &channel = m_report.channels[flat % m_n];
    ++channel.compared;
    ++m_report.compared;
    channel.maxErrorLsb = std::max(channel.maxErrorLsb, error);
    m_report.maxErrorLsb = std::max(m_report.maxErrorLsb, error);
    if (static_cast<double>(error) > m_expected.toleranceLsb)
        Mismatch(flat, code);
}

void CaptureTally::Mismatch(uint64_t flat, int64_t seen)
{
    ++m_report.channels[flat % m_n].mismatches;
    // The test sees the count before it is raised, so the details stay those of the first
    // mismatch.
    if (m_report.mismatches++ == 0) {
        const std::vector<WantedCode> &codes = m_expected.codes[flat % m_n];
        m_report.haveFirst = true;
        m_report.firstIndex = static_cast<int64_t>(flat / m_n);
        m_report.firstChannel = static_cast<int>(flat % m_n);
        m_report.firstWanted = codes[(flat / m_n) % codes.size()].code;
        m_report.firstSeen = seen;
    }
}

VerifyReport CaptureTally::Report(int outputs) const
{
    VerifyReport report = m_report;
    report.produced = m_produced;
    auto unseen = [&report](const char *reason, uint64_t samples, std::string message) {
        report.notSeen += static_cast<int64_t>(samples);
        report.notSeenWhy.push_back({reason, static_cast<int64_t>(samples), std::move(message)});
    };
    if (m_cutShort)
        unseen("capture_ended", m_cutShort,
            "the capture ended at sample " + std::to_string(m_endedAt) + " of " + std::to_string(m_endedOf));
    if (m_lost)
        unseen("capture_gaps", m_lost,
            Count(m_lost, "sample", "samples") + " lost in " + Count(m_lostRuns, "gap", "gaps") +
                " of a capture that fell behind the output");
    if (m_missing)
        unseen("capture_missing", m_missing,
            Count(m_missing, "sample", "samples") + " missing from the capture in " +
                Count(m_missingRuns, "run", "runs"));
    // How much is unseen cannot be told here, so the entry carries 0 samples and produced becomes
    // -1, replacing the sum of the outputs that did end.
    if (m_ended < outputs) {
        report.produced = -1;
        unseen("capture_unfinished", 0,
            "the capture of " + Count(static_cast<uint64_t>(outputs - m_ended), "output", "outputs") +
                " did not end: how many samples the board produced is not known");
    }
    return report;
}
