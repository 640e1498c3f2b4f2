// SPDX-License-Identifier: GPL-3.0-or-later
#include "exit_status.h"

#include "qandex.h"

// Maps library statuses and outcome reasons to what tandrel-run reports: an exit status from the
// first two functions, a reason with an English phrase from the third. ExitForLibraryStatus and
// ReasonForLibraryStatus classify the same status separately, so a change to one may need the
// other changed to agree. Both search the text only for QAN_ERR_BOARD_DRIVER, and text that
// matches nothing counts as a general driver failure.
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
        // The search is case-sensitive, hence both spellings. Text that also holds "Permission
        // denied" has already returned above.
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
    // Tested first, so an open problem gives kExitNoInput whatever its exact reason; only the rest
    // reach the switch.
    if (IsOpenProblem(reason))
        return kExitNoInput;
    switch (reason) {
    case Reason::None: return kExitDone;
    case Reason::ReadFailed: return kExitIo;
    case Reason::NoMemory: return kExitOsError;
    default: return kExitData;  // what was read or asked holds what cannot be played
    }
}

LibraryReason ReasonForLibraryStatus(int32_t status, const std::string &text)
{
    // The meanings are string literals, so the pointer returned stays valid for the program's
    // whole life.
    switch (status) {
    case QAN_ERR_DEVICE_NAME: return {Reason::NoSuchBoard, "there is no board of that name"};
    case QAN_ERR_DEVICE_ID: return {Reason::BoardReleased, "the board was released"};
    case QAN_ERR_CHANNELS:
    case QAN_ERR_CHANNEL_NUMBER:
    case QAN_ERR_NO_CHANNEL: return {Reason::BoardChannels, "the board has not the channels asked for"};
    case QAN_ERR_RANGE: return {Reason::RangeRefused, "no such output range"};
    case QAN_ERR_REPEAT_TIMES: return {Reason::RepeatRefused, "a repeat count the library refuses"};
    case QAN_ERR_CLOCK: return {Reason::ClockRefused, "a clock period outside 1 to 10000000 us"};
    case QAN_ERR_SAMPLE_COUNT: return {Reason::SampleCount, "more samples than the board's memory holds"};
    case QAN_ERR_BUSY: return {Reason::BoardBusy, "the board is busy with another output"};
    case QAN_ERR_NO_MEMORY: return {Reason::NoMemory, "the library could not allocate memory"};
    case QAN_ERR_BOARD_RANGE: return {Reason::BoardRange, "the board does not offer that range"};
    case QAN_ERR_BOARD_CLOCK: return {Reason::BoardClock, "the board cannot keep that clock to within 0.01 %"};
    case QAN_ERR_BOARD_NO_AO: return {Reason::BoardNoOutput, "the board has no analog output"};
    case QAN_ERR_BOARD_NO_CLOCK: return {Reason::BoardNoClock, "the board's output cannot run on a sampling clock"};
    case QAN_ERR_BOARD_LENGTH: return {Reason::BoardLength, "more samples than the board can count"};
    case QAN_ERR_BOARD_DRIVER:
        // Same order of tests as in ExitForLibraryStatus, so permission wins over busy in both:
        // PermissionDenied here goes with kExitPermission there.
        if (text.find("Permission denied") != std::string::npos)
            return {Reason::PermissionDenied, "the board may not be opened: join the group iocard"};
        if (text.find("busy") != std::string::npos || text.find("Busy") != std::string::npos)
            return {Reason::BoardBusy, "the board is busy: another program holds it"};
        return {Reason::DriverError, "the board's driver failed"};
    // A status with no case of its own still gets a reason and a phrase, so the meaning is never
    // null.
    default: return {Reason::LibraryError, "the device library failed"};
    }
}
