// SPDX-License-Identifier: GPL-3.0-or-later
#include "reason_exit.h"

// Sorts reasons into shared exit statuses; those not singled out, such as BadFormat or Columns,
// give kData.
int ExitForReason(Reason reason)
{
    if (reason == Reason::None)
        return 0;
    if (IsOpenProblem(reason))
        return sysexits::kNoInput;
    if (reason == Reason::ReadFailed)
        return sysexits::kIo;
    return reason == Reason::NoMemory ? sysexits::kOsError : sysexits::kData;
}
