// SPDX-License-Identifier: GPL-3.0-or-later
// What a check of a board's output found: every sample the board produced
// either compared with what was wanted, or counted as not seen with the
// reason why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the check found on one channel.
struct ChannelVerify {
    int channel = 0;
    int64_t compared = 0, mismatches = 0, maxErrorLsb = 0;
};

// Samples the check could not see, for one reason.
struct NotSeen {
    std::string reason;  // a stable code: capture_ended, capture_gaps, capture_missing, loopback_missed
    int64_t samples = 0;
    std::string message;  // in English, with the figures
};

struct VerifyReport {
    std::string method;
    int64_t compared = 0;
    int64_t mismatches = 0;
    int64_t maxErrorLsb = 0;
    bool haveFirst = false;  // the first mismatch below is set
    int64_t firstIndex = 0;
    int64_t firstWanted = 0;
    int64_t firstSeen = 0;  // -1: the sample was not there
    int firstChannel = 0;
    std::vector<ChannelVerify> channels;  // each channel's figures
    // Samples whose due time is off the clock's grid (the simulated board only; -1 where not checked).
    int64_t timingMismatches = -1;
    // The samples (scans x channels) the board produced, from the library's
    // own count; compared + notSeen comes to it. -1 where no count is known.
    int64_t produced = -1;
    int64_t notSeen = 0;
    std::vector<NotSeen> notSeenWhy;
    // A sample not seen, or a count not known, fails the check; a loopback that reads a real board
    // by polling may miss a few, which it counts without failing.
    bool everySampleNeeded = true;

    bool Passed() const
    {
        return mismatches == 0 && timingMismatches <= 0 && compared > 0 &&
            (!everySampleNeeded || (notSeenWhy.empty() && compared == produced));
    }
};
