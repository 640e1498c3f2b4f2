// SPDX-License-Identifier: LGPL-2.1-or-later
// The library calls: each logs itself, takes an injected failure if one is
// waiting, checks its id and arguments against the board, and acts.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board.h"
#include "post_message.h"

namespace {

// What a call needs of its board besides being open: nothing more; output not
// running, as the calls that change what is output need; or output stopped by
// the call itself first, as the resets and the release do.
enum class Needs { Open, Idle, StopFirst };

// Records one call in the call log, takes its injected failure if one is
// waiting, and makes the checks that every call on a board begins with. The
// library's lock is held only for the log; a call on a board holds that
// board's lock, so that calls on other boards, and their output, go on.
class Call {
public:
    Call(const char *function, const char *format, ...) __attribute__((format(printf, 3, 4))) : lib(TheLibrary())
    {
        char args[160];
        va_list list;
        va_start(list, format);
        std::vsnprintf(args, sizeof args, format, list);
        va_end(list);
        std::lock_guard<std::mutex> log(lib.lock);
        lib.calls.push_back(std::string(function) + "(" + args + ")");
        if (lib.calls.size() > 10000)
            lib.calls.pop_front();
        if (auto it = lib.failNext.find(function); it != lib.failNext.end()) {
            injected = it->second;
            lib.failNext.erase(it);
        }
    }
    ~Call()
    {
        if (hold.owns_lock())
            hold.unlock();
        PostNotices(notices);
    }

    // The checks a call on a board begins with: an injected failure, the id,
    // and what the call needs of the board's output. Returns the board with
    // its lock held, or null with the status that refuses the call in refusal.
    Board *OnBoard(uint16_t id, Needs needs)
    {
        refusal = injected;
        if (refusal)
            return nullptr;
        Board *board = LockOpenBoard(lib, id, hold);
        if (!board) {
            refusal = QAN_ERR_DEVICE_ID;
            return nullptr;
        }
        if (needs == Needs::Idle && board->backend->Running()) {
            refusal = QAN_ERR_BUSY;
            return nullptr;
        }
        if (needs == Needs::StopFirst) {
            // The lock is released while the output thread ends, and another
            // thread may release the board meanwhile.
            board->backend->Stop(hold);
            if (board->id != id) {
                refusal = QAN_ERR_DEVICE_ID;
                return nullptr;
            }
        }
        return board;
    }

    Library &lib;
    std::unique_lock<std::mutex> hold;
    Notices notices;
    int32_t injected = 0;
    int32_t refusal = 0;
};

}  // namespace

extern "C" {

int32_t QanInit(const char *deviceName, uint16_t *id)
{
    Call call("QanInit", "%s", deviceName ? deviceName : "null");
    if (call.injected)
        return call.injected;
    if (!deviceName || !*deviceName)
        return QAN_ERR_DEVICE_NAME;
    if (!id)
        return QAN_ERR_NULL_POINTER;
    return OpenBoard(call.lib, deviceName, id);
}

int32_t QanExit(uint16_t id)
{
    Call call("QanExit", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::StopFirst);
    if (!board)
        return call.refusal;
    // The board is released even when its output could not be returned to
    // zero; the caller learns of that from the status.
    int32_t status = Defaults(*board);
    ReleaseId(call.lib, *board);
    if (board->onDemand)
        board->backend.reset();  // closes the device
    return status;
}

int32_t QanResetProcess(uint16_t id)
{
    Call call("QanResetProcess", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::StopFirst);
    if (!board)
        return call.refusal;
    board->backend->ClearRepeatCount();
    return QAN_SUCCESS;
}

int32_t QanResetDevice(uint16_t id)
{
    Call call("QanResetDevice", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::StopFirst);
    if (!board)
        return call.refusal;
    return Defaults(*board);
}

int32_t QanSetAoChannels(uint16_t id, int16_t channels)
{
    Call call("QanSetAoChannels", "%u, %d", unsigned(id), channels);
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    int count = board->backend->Channels();
    if (channels < 1 || channels > count)
        return RefuseChannels(count);
    board->channels = channels;
    return QAN_SUCCESS;
}

int32_t QanSetAoMemoryType(uint16_t id, int16_t memoryType)
{
    Call call("QanSetAoMemoryType", "%u, %d", unsigned(id), memoryType);
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    if (memoryType != 0 && memoryType != 1)
        return QAN_ERR_MEMORY_TYPE;
    board->memoryType = memoryType;
    return QAN_SUCCESS;
}

int32_t QanSetAoEventSamplingTimes(uint16_t id, uint32_t times)
{
    Call call("QanSetAoEventSamplingTimes", "%u, %u", unsigned(id), unsigned(times));
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    if (times < 1)
        return QAN_ERR_EVENT_TIMES;
    board->eventTimes = times;
    return QAN_SUCCESS;
}

int32_t QanSetAoEvent(uint16_t id, HWND hWnd, uint32_t eventMask)
{
    Call call("QanSetAoEvent", "%u, %s, 0x%" PRIx32, unsigned(id), hWnd ? "window" : "null", eventMask);
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    const uint32_t known = AO_EVENT_MASK | AO_EVENT_OUTPUT_START;
    if ((eventMask & ~known) || (eventMask && !hWnd))
        return QAN_ERR_EVENT_MASK;
    board->eventWindow = hWnd;
    board->eventMask = eventMask;
    return QAN_SUCCESS;
}

int32_t QanSetAoRangeAll(uint16_t id, int16_t range)
{
    Call call("QanSetAoRangeAll", "%u, %d", unsigned(id), range);
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    const Range *r = FindRange(range);
    if (!r)
        return QAN_ERR_RANGE;
    if (int32_t status = board->backend->SetRange(*r))
        return status;
    board->range = r;
    std::fill(board->ranges.begin(), board->ranges.end(), r);
    return QAN_SUCCESS;
}

int32_t QanSetAoRange(uint16_t id, int16_t channel, int16_t range)
{
    Call call("QanSetAoRange", "%u, %d, %d", unsigned(id), channel, range);
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    int count = board->backend->Channels();
    if (channel < 0 || channel >= count)
        return RefuseChannelNumber(1, count);
    const Range *r = FindRange(range);
    if (!r)
        return QAN_ERR_RANGE;
    if (int32_t status = board->backend->SetChannelRange(channel, *r))
        return status;
    board->ranges[static_cast<size_t>(channel)] = r;
    if (channel == 0)
        board->range = r;
    return QAN_SUCCESS;
}

int32_t QanResetAoMemory(uint16_t id)
{
    Call call("QanResetAoMemory", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    board->memory.clear();
    board->memory.shrink_to_fit();
    return QAN_SUCCESS;
}

int32_t QanSetAoRepeatTimes(uint16_t id, int32_t repeatTimes)
{
    Call call("QanSetAoRepeatTimes", "%u, %d", unsigned(id), int(repeatTimes));
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    if (repeatTimes < 0)
        return QAN_ERR_REPEAT_TIMES;
    board->repeatTimes = repeatTimes;
    return QAN_SUCCESS;
}

int32_t QanSetAoSamplingClock(uint16_t id, float periodUs)
{
    Call call("QanSetAoSamplingClock", "%u, %g", unsigned(id), double(periodUs));
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    if (!std::isfinite(periodUs) || periodUs < QAN_AO_CLOCK_MIN_US || periodUs > QAN_AO_CLOCK_MAX_US)
        return QAN_ERR_CLOCK;
    if (int32_t status = board->backend->SetClock(periodUs, board->channels))
        return status;
    board->clockUs = periodUs;
    return QAN_SUCCESS;
}

int32_t QanSetAoSamplingDataEx(uint16_t id, int32_t count, const float *samples)
{
    Call call("QanSetAoSamplingDataEx", "%u, %d, %s", unsigned(id), int(count), samples ? "data" : "null");
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    if (!samples)
        return QAN_ERR_NULL_POINTER;
    if (count < 1 || count > QAN_AO_MEMORY_SAMPLES || count % board->channels)
        return QAN_ERR_SAMPLE_COUNT;  // whole scans of every channel
    try {
        board->memory.assign(samples, samples + count);
    } catch (const std::bad_alloc &) {
        board->memory.clear();
        return QAN_ERR_NO_MEMORY;
    }
    return QAN_SUCCESS;
}

int32_t QanEnableAo(uint16_t id, int16_t channel)
{
    Call call("QanEnableAo", "%u, %d", unsigned(id), channel);
    Board *board = call.OnBoard(id, Needs::Idle);
    if (!board)
        return call.refusal;
    // One channel may be any of the board's; several are channels 0 to n-1.
    int count = board->backend->Channels();
    int limit = board->channels > 1 ? board->channels : count;
    if (channel < 0 || channel >= limit)
        return RefuseChannelNumber(board->channels, count);
    board->backend->EnableChannel(channel);
    board->enabled = true;
    board->enabledChannels.resize(static_cast<size_t>(count));
    board->enabledChannels[static_cast<size_t>(channel)] = true;
    return QAN_SUCCESS;
}

int32_t QanStartAo(uint16_t id)
{
    Call call("QanStartAo", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::Open);
    if (!board)
        return call.refusal;
    // One output thread per board: the last one must have ended first. The
    // lock is released while it ends, so the board is looked at afresh.
    board->backend->AwaitIdle(call.hold);
    if (board->id != id)
        return QAN_ERR_DEVICE_ID;
    if (board->backend->Running())
        return QAN_ERR_BUSY;
    if (board->memory.empty())
        return QAN_ERR_NO_DATA;
    if (!board->enabled)
        return QAN_ERR_NO_CHANNEL;
    for (int16_t c = 0; board->channels > 1 && c < board->channels; ++c)
        if (!board->enabledChannels[static_cast<size_t>(c)])
            return QAN_ERR_NO_CHANNEL;
    if (board->memory.size() % static_cast<size_t>(board->channels))
        return QAN_ERR_SAMPLE_COUNT;  // the count changed since the samples were set
    Output output{board->id, board->eventWindow, board->eventMask, *board->range, board->clockUs, board->repeatTimes,
        board->channels, board->memory, board->ranges};
    return board->backend->Start(output, call.hold, call.notices);
}

int32_t QanStopAo(uint16_t id)
{
    Call call("QanStopAo", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::Open);
    if (!board)
        return call.refusal;
    board->backend->Stop(call.hold);
    return QAN_SUCCESS;
}

int32_t QanGetAoRepeatCount(uint16_t id, int32_t *count)
{
    Call call("QanGetAoRepeatCount", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::Open);
    if (!board)
        return call.refusal;
    if (!count)
        return QAN_ERR_NULL_POINTER;
    *count = board->backend->RepeatCount();
    return QAN_SUCCESS;
}

int32_t QanGetAoChannelCount(uint16_t id, int16_t *channels)
{
    Call call("QanGetAoChannelCount", "%u", unsigned(id));
    Board *board = call.OnBoard(id, Needs::Open);
    if (!board)
        return call.refusal;
    if (!channels)
        return QAN_ERR_NULL_POINTER;
    *channels = static_cast<int16_t>(board->backend->Channels());
    return QAN_SUCCESS;
}

int32_t QanGetErrorString(int32_t code, char *buffer)
{
    Call call("QanGetErrorString", "%d", int(code));
    if (call.injected)
        return call.injected;
    if (!buffer)
        return QAN_ERR_NULL_POINTER;
    std::lock_guard<std::mutex> hold(call.lib.lock);
    WriteErrorText(call.lib, code, buffer);
    return QAN_SUCCESS;
}

}  // extern "C"

void PostNotices(const Notices &notices)
{
    for (const Notice &n : notices)
        PostMessageCoalesced(n.window, n.message, n.id, 0);
}
