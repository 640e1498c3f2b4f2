// SPDX-License-Identifier: GPL-3.0-or-later
// --verify on the simulated board: its capture, every sample's index, due
// time and converter code, against the codes the file asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_summary.h"
#include "wanted_codes.h"

struct CaptureExpectation {
    // Wanted for each scan of a pass, for each channel (channels 0 to n-1).
    std::vector<std::vector<WantedCode>> codes;
    double periodUs = 0;    // the clock the board keeps
    int64_t produced = -1;  // scans the run should have produced; -1 when not known (stopped early)
    double toleranceLsb = 0;
};

// Reads the capture at path from byte offset on. False when it cannot be read,
// with error saying why.
bool CheckCapture(const std::string &path, uint64_t offset, const CaptureExpectation &expected, VerifyReport &report,
    std::string &error);
