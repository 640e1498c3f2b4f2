// SPDX-License-Identifier: GPL-3.0-or-later
// The exit statuses of tandrel-run, in the conventions of sysexits.h.
#pragma once

#include <cstdint>
#include <string>

#include "outcome.h"

enum ExitStatus {
    kExitDone = 0,
    kExitOutputFault = 1,  // output ran, but --verify failed or the board reported a clock or conversion error
    kExitUsage = 64,
    kExitData = 65,
    kExitNoInput = 66,
    kExitUnavailable = 69,  // the board is not there, is busy, or cannot do what was asked
    kExitOsError = 71,
    kExitIo = 74,
    kExitPermission = 77,
    kExitInterrupted = 130,  // 128 + SIGINT
    kExitTerminated = 143,   // 128 + SIGTERM
};

// The exit status for a failed library call, by its status and the library's text for it.
int ExitForLibraryStatus(int32_t status, const std::string &text);

// The exit status for a file or a run that failed for that reason.
int ExitForOutcome(Reason reason);

// The stable reason code of a failed library call, and what it means in English.
struct LibraryReason {
    Reason reason;
    const char *meaning;
};
LibraryReason ReasonForLibraryStatus(int32_t status, const std::string &text);
