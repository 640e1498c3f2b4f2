// SPDX-License-Identifier: GPL-3.0-or-later
#include "exit_status.h"

#include "qandex.h"

int ExitForLibraryStatus(int32_t status, const std::string &text)
{
    switch (status) {
    case QAN_ERR_RANGE:
    case QAN_ERR_CLOCK:
    case QAN_ERR_REPEAT_TIMES: return kExitUsage;
    case QAN_ERR_SAMPLE_COUNT: return kExitData;
    case QAN_ERR_NO_MEMORY: return kExitOsError;
    case QAN_ERR_BOARD_DRIVER:
        // The driver's own message says which failure it was.
        if (text.find("Permission denied") != std::string::npos)
            return kExitPermission;
        if (text.find("busy") != std::string::npos || text.find("Busy") != std::string::npos)
            return kExitUnavailable;
        return kExitIo;
    default:
        // No such board, a busy one, and what the board cannot do.
        return kExitUnavailable;
    }
}

int ExitForOutcome(Reason reason)
{
    if (IsOpenProblem(reason))
        return kExitNoInput;
    switch (reason) {
    case Reason::None: return kExitDone;
    case Reason::ReadFailed: return kExitIo;
    case Reason::NoMemory: return kExitOsError;
    default: return kExitData;  // what was read or asked holds what cannot be played
    }
}
