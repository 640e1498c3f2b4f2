// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a simulated board's capture (qandex_sim.h's QanSimCaptureTo):
// every produced sample's converter code against the codes the file asks
// for, and every sample the board produced accounted for, compared or not
// seen with the reason why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qandex_sim.h"
#include "verify_report.h"
#include "wanted_codes.h"

struct CaptureExpectation {
    // Wanted for each scan of a pass, for each channel (channels 0 to n-1).
    std::vector<std::vector<WantedCode>> codes;
    double periodUs = 0;  // the clock the board keeps
    double toleranceLsb = 0;
};

// Takes a capture's blocks in their order, over one output or several (each
// from scan 0 of the file again), and says what they held. Not thread-safe:
// one thread feeds it, and reads it once the last output's END came.
class CaptureTally {
public:
    explicit CaptureTally(const CaptureExpectation &expected);

    void Take(const QanSimCaptureBlock &block);

    // The outputs whose END has come.
    int Ended() const { return m_ended; }
    // What was found; `outputs` is the count of outputs started, whose ENDs
    // are all wanted: an output that never ended counts all it may have
    // produced as not seen.
    VerifyReport Report(int outputs) const;

private:
    void Sample(uint64_t flat, uint16_t code);
    void Mismatch(uint64_t flat, int64_t seen);

    const CaptureExpectation &m_expected;
    VerifyReport m_report;
    size_t m_n = 1;
    uint64_t m_next = 0;     // the next sample's flat index in this output
    bool m_periodOk = true;  // this output's clock is the one asked for
    int m_ended = 0;
    int64_t m_produced = 0;
    // What was not seen, by reason: its samples, and the runs of it.
    uint64_t m_lost = 0, m_lostRuns = 0;
    uint64_t m_missing = 0, m_missingRuns = 0;
    uint64_t m_endedAt = 0, m_endedOf = 0;  // the first output that ended early: where, and of how many
    uint64_t m_cutShort = 0;                // the samples not seen after an early end
};
