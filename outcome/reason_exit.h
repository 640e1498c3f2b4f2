// SPDX-License-Identifier: GPL-3.0-or-later
// The exit statuses that the programs share, in the conventions of
// sysexits.h, and the one for a file that could not be read for a reason.
#pragma once

#include "outcome.h"

namespace sysexits {
constexpr int kUsage = 64;       // the command line is not understood
constexpr int kData = 65;        // what was read holds what cannot be taken
constexpr int kNoInput = 66;     // no such input file, or one that may not be read
constexpr int kOsError = 71;     // the system failed, such as out of memory
constexpr int kCantCreate = 73;  // an output file cannot be written
constexpr int kIo = 74;          // reading failed part way
}  // namespace sysexits

// 66 for a file that cannot be opened (IsOpenProblem), 74 for one whose
// reading failed part way, 71 for want of memory, 65 for any other reason
// (what it holds); 0 for Reason::None.
int ExitForReason(Reason reason);
