// SPDX-License-Identifier: LGPL-2.1-or-later
// The library calls: each logs itself, takes an injected failure if one is
// waiting, checks its id and arguments against the board, and acts. Every
// entry point has the same shape: it hands its name (__func__), its
// arguments as the log shows them and its body to Run, or to RunOnBoard for
// a call on a board, which is where anything thrown ends (boundary.h).
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "board.h"
#include "boundary.h"
#include "post_message.h"
#include "sim/sim_clock.h"

namespace {

// What a call needs of its board besides being open: nothing more; output not
// running, as the calls that change what is output need; or output stopped by
// the call itself first, as the resets and the release do.
enum class Needs { Open, Idle, StopFirst };

constexpr int32_t kMostTriggered = 64;  // boards started together by one QanTriggerAoBoards

// A call's arguments as its line in the call log shows them.
struct Args {
    char text[160];
};

__attribute__((format(printf, 1, 2))) Args Logged(const char *format, ...)
{
    Args args;
    va_list list;
    va_start(list, format);
    std::vsnprintf(args.text, sizeof args.text, format, list);
    va_end(list);
    return args;
}

// Records one call in the call log, takes its injected failure if one is
// waiting, and makes the checks that every call on a board begins with. The
// library's lock is held only for the log; a call on a board holds that
// board's lock, so that calls on other boards, and their output, go on.
class Call {
public:
    Call(const char *function, const Args &args) : m_lib(TheLibrary())
    {
        std::lock_guard<std::mutex> log(m_lib.lock);
        m_lib.calls.push_back(std::string(function) + "(" + args.text + ")");
        if (m_lib.calls.size() > 10000)
            m_lib.calls.pop_front();
        if (auto it = m_lib.failNext.find(function); it != m_lib.failNext.end()) {
            m_injected = it->second;
            m_lib.failNext.erase(it);
        }
    }

    // The checks a call on a board begins with: an injected failure, the id,
    // and what the call needs of the board's output. Returns the board with
    // its lock held, or null with the status that refuses the call in Refusal().
    Board *OnBoard(uint16_t id, Needs needs)
    {
        m_refusal = m_injected;
        if (m_refusal)
            return nullptr;
        Board *board = LockOpenBoard(m_lib, id, m_hold);
        if (!board) {
            m_refusal = QAN_ERR_DEVICE_ID;
            return nullptr;
        }
        if (needs == Needs::Idle && board->backend->Running()) {
            m_refusal = QAN_ERR_BUSY;
            return nullptr;
        }
        if (needs == Needs::StopFirst) {
            // The lock is released while the output thread ends, and another
            // thread may release the board meanwhile.
            board->backend->Stop(m_hold);
            if (board->id != id) {
                m_refusal = QAN_ERR_DEVICE_ID;
                return nullptr;
            }
        }
        return board;
    }

    // Releases the board and posts what the call raised.
    void Finish()
    {
        if (m_hold.owns_lock())
            m_hold.unlock();
        PostNotices(m_notices);
    }

    Library &Lib() { return m_lib; }
    int32_t Injected() const { return m_injected; }
    int32_t Refusal() const { return m_refusal; }
    std::unique_lock<std::mutex> &Hold() { return m_hold; }
    Notices &Raised() { return m_notices; }

private:
    Library &m_lib;
    std::unique_lock<std::mutex> m_hold;  // the board's lock, while the call is on a board
    Notices m_notices;                    // messages to post once it is released
    int32_t m_injected = 0;               // the injected failure the call takes, or 0
    int32_t m_refusal = 0;                // why OnBoard found no board
};

// Runs an entry point's body, `int32_t body(Call &)`, as the call named
// `function`; a body that throws returns QAN_ERR_NO_MEMORY.
template <typename Body>
int32_t Run(const char *function, const Args &args, Body &&body) noexcept
{
    return Guard(int32_t{QAN_ERR_NO_MEMORY}, [&] {
        Call call(function, args);
        int32_t status = body(call);
        call.Finish();
        return status;
    });
}

// Runs the body of a call on board `id`, `int32_t body(Board &, Call &)`,
// once the board has passed the checks that `needs` names; else refuses.
template <typename Body>
int32_t RunOnBoard(const char *function, const Args &args, uint16_t id, Needs needs, Body &&body) noexcept
{
    return Run(function, args, [&](Call &call) -> int32_t {
        Board *board = call.OnBoard(id, needs);
        return board ? body(*board, call) : call.Refusal();
    });
}

// The checks of a start, and the start itself, or its arming (QanArmAo).
int32_t StartOrArm(Board &board, Call &call, uint16_t id, bool arm)
{
    Settings &settings = board.settings;
    // One output thread per board: the last one must have ended first. The
    // lock is released while it ends, so the board is looked at afresh.
    board.backend->AwaitIdle(call.Hold());
    if (board.id != id)
        return QAN_ERR_DEVICE_ID;
    if (board.backend->Running())
        return QAN_ERR_BUSY;
    if (settings.memory.empty())
        return QAN_ERR_NO_DATA;
    if (!settings.enabled)
        return QAN_ERR_NO_CHANNEL;
    for (int16_t c = 0; settings.channels > 1 && c < settings.channels; ++c)
        if (!settings.enabledChannels[static_cast<size_t>(c)])
            return QAN_ERR_NO_CHANNEL;
    if (settings.memory.size() % static_cast<size_t>(settings.channels))
        return QAN_ERR_SAMPLE_COUNT;  // the count changed since the samples were set
    Output output{board.Events(), settings};
    output.queueCapacity = board.queueCapacity;
    output.armOnly = arm;
    int32_t status = board.backend->Start(output, call.Hold(), call.Raised());
    if (status == QAN_SUCCESS && settings.memoryType == QAN_AO_MEMORY_STREAM) {
        settings.memory = {};  // the queue is the output's now
        settings.streamEnd = false;
    }
    return status;
}

}  // namespace

extern "C" {

int32_t QanInit(const char *deviceName, uint16_t *id)
{
    return Run(__func__, Logged("%s", deviceName ? deviceName : "null"), [&](Call &call) -> int32_t {
        if (call.Injected())
            return call.Injected();
        if (!deviceName || !*deviceName)
            return QAN_ERR_DEVICE_NAME;
        if (!id)
            return QAN_ERR_NULL_POINTER;
        return OpenBoard(call.Lib(), deviceName, id);
    });
}

int32_t QanExit(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::StopFirst, [&](Board &board, Call &call) {
        // The board is released even when its output could not be returned to
        // zero; the caller learns of that from the status.
        int32_t status = Defaults(board);
        ReleaseId(call.Lib(), board);
        if (board.onDemand)
            board.backend.reset();  // closes the device
        return status;
    });
}

int32_t QanResetProcess(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::StopFirst, [&](Board &board, Call &) {
        board.backend->ClearRepeatCount();
        return QAN_SUCCESS;
    });
}

int32_t QanResetDevice(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::StopFirst,
        [&](Board &board, Call &) { return Defaults(board); });
}

int32_t QanSetAoChannels(uint16_t id, int16_t channels)
{
    return RunOnBoard(__func__, Logged("%u, %d", unsigned(id), channels), id, Needs::Idle, [&](Board &board, Call &) {
        int count = board.backend->Channels();
        if (channels < 1 || channels > count)
            return RefuseChannels(count);
        board.settings.channels = channels;
        return QAN_SUCCESS;
    });
}

int32_t QanSetAoMemoryType(uint16_t id, int16_t memoryType)
{
    return RunOnBoard(__func__, Logged("%u, %d", unsigned(id), memoryType), id, Needs::Idle, [&](Board &board, Call &) {
        if (memoryType != QAN_AO_MEMORY_FIFO && memoryType != QAN_AO_MEMORY_RING && memoryType != QAN_AO_MEMORY_STREAM)
            return QAN_ERR_MEMORY_TYPE;
        // A queue and a memory to repeat are not the same samples.
        if ((memoryType == QAN_AO_MEMORY_STREAM) != (board.settings.memoryType == QAN_AO_MEMORY_STREAM))
            board.settings.memory = {};
        board.settings.memoryType = memoryType;
        return QAN_SUCCESS;
    });
}

int32_t QanSetAoEventSamplingTimes(uint16_t id, uint32_t times)
{
    return RunOnBoard(
        __func__, Logged("%u, %u", unsigned(id), unsigned(times)), id, Needs::Idle, [&](Board &board, Call &) {
            if (times < 1)
                return QAN_ERR_EVENT_TIMES;
            board.settings.eventTimes = times;
            return QAN_SUCCESS;
        });
}

int32_t QanSetAoEvent(uint16_t id, HWND hWnd, uint32_t eventMask)
{
    return RunOnBoard(__func__, Logged("%u, %s, 0x%" PRIx32, unsigned(id), hWnd ? "window" : "null", eventMask), id,
        Needs::Idle, [&](Board &board, Call &) {
            const uint32_t known = AO_EVENT_MASK | AO_EVENT_OUTPUT_START | AO_EVENT_UNDERRUN | AO_EVENT_QUEUE_LOW;
            if ((eventMask & ~known) || (eventMask && !hWnd))
                return QAN_ERR_EVENT_MASK;
            board.settings.eventWindow = hWnd;
            board.settings.eventMask = eventMask;
            return QAN_SUCCESS;
        });
}

int32_t QanSetAoRangeAll(uint16_t id, int16_t range)
{
    return RunOnBoard(__func__, Logged("%u, %d", unsigned(id), range), id, Needs::Idle, [&](Board &board, Call &) {
        const Range *r = FindRange(range);
        if (!r)
            return QAN_ERR_RANGE;
        if (int32_t status = board.backend->SetRange(*r))
            return status;
        board.settings.range = r;
        std::fill(board.settings.ranges.begin(), board.settings.ranges.end(), r);
        return QAN_SUCCESS;
    });
}

int32_t QanSetAoRange(uint16_t id, int16_t channel, int16_t range)
{
    return RunOnBoard(
        __func__, Logged("%u, %d, %d", unsigned(id), channel, range), id, Needs::Idle, [&](Board &board, Call &) {
            int count = board.backend->Channels();
            if (channel < 0 || channel >= count)
                return RefuseChannelNumber(1, count);
            const Range *r = FindRange(range);
            if (!r)
                return QAN_ERR_RANGE;
            if (int32_t status = board.backend->SetChannelRange(channel, *r))
                return status;
            board.settings.ranges[static_cast<size_t>(channel)] = r;
            if (channel == 0)
                board.settings.range = r;
            return QAN_SUCCESS;
        });
}

int32_t QanResetAoMemory(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Idle, [&](Board &board, Call &) {
        board.settings.memory = {};  // frees it
        return QAN_SUCCESS;
    });
}

int32_t QanSetAoRepeatTimes(uint16_t id, int32_t repeatTimes)
{
    return RunOnBoard(
        __func__, Logged("%u, %d", unsigned(id), int(repeatTimes)), id, Needs::Idle, [&](Board &board, Call &) {
            if (repeatTimes < 0)
                return QAN_ERR_REPEAT_TIMES;
            board.settings.repeatTimes = repeatTimes;
            return QAN_SUCCESS;
        });
}

int32_t QanSetAoSamplingClock(uint16_t id, float periodUs)
{
    return RunOnBoard(
        __func__, Logged("%u, %g", unsigned(id), double(periodUs)), id, Needs::Idle, [&](Board &board, Call &) {
            if (!std::isfinite(periodUs) || periodUs < QAN_AO_CLOCK_MIN_US || periodUs > QAN_AO_CLOCK_MAX_US)
                return QAN_ERR_CLOCK;
            if (int32_t status = board.backend->SetClock(periodUs, board.settings.channels))
                return status;
            board.settings.clockUs = periodUs;
            return QAN_SUCCESS;
        });
}

int32_t QanSetAoSamplingDataEx(uint16_t id, int32_t count, const float *samples)
{
    return RunOnBoard(__func__, Logged("%u, %d, %s", unsigned(id), int(count), samples ? "data" : "null"), id,
        Needs::Open, [&](Board &board, Call &call) {
            std::vector<float> &memory = board.settings.memory;
            bool stream = board.settings.memoryType == QAN_AO_MEMORY_STREAM;
            if (stream)
                board.backend->CatchUp(call.Raised());  // an output that ran dry before these came stops first
            else if (board.backend->Running())
                return QAN_ERR_BUSY;
            if (!samples)
                return QAN_ERR_NULL_POINTER;
            if (count < 1 || count > QAN_AO_MEMORY_SAMPLES || count % board.settings.channels)
                return QAN_ERR_SAMPLE_COUNT;  // whole scans of every channel
            size_t n = static_cast<size_t>(count);
            if (stream && board.backend->Running())
                return board.backend->Queue(samples, n);
            if (stream) {
                if (n > board.queueCapacity - std::min(board.queueCapacity, memory.size()))
                    return QAN_ERR_QUEUE_FULL;  // refused whole
                try {
                    memory.insert(memory.end(), samples, samples + count);
                } catch (const std::bad_alloc &) {
                    return QAN_ERR_NO_MEMORY;  // insert takes all or nothing
                }
                return QAN_SUCCESS;
            }
            try {
                memory.assign(samples, samples + count);
            } catch (const std::bad_alloc &) {
                memory.clear();  // no half-set samples stay behind
                return QAN_ERR_NO_MEMORY;
            }
            return QAN_SUCCESS;
        });
}

int32_t QanEnableAo(uint16_t id, int16_t channel)
{
    return RunOnBoard(__func__, Logged("%u, %d", unsigned(id), channel), id, Needs::Idle, [&](Board &board, Call &) {
        Settings &settings = board.settings;
        // One channel may be any of the board's; several are channels 0 to n-1.
        int count = board.backend->Channels();
        int limit = settings.channels > 1 ? settings.channels : count;
        if (channel < 0 || channel >= limit)
            return RefuseChannelNumber(settings.channels, count);
        settings.enabledChannels.resize(static_cast<size_t>(count));
        board.backend->EnableChannel(channel);
        settings.enabled = true;
        settings.enabledChannels[static_cast<size_t>(channel)] = true;
        return QAN_SUCCESS;
    });
}

int32_t QanStartAo(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open,
        [&](Board &board, Call &call) { return StartOrArm(board, call, id, false); });
}

int32_t QanArmAo(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open,
        [&](Board &board, Call &call) { return StartOrArm(board, call, id, true); });
}

int32_t QanTriggerAo(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &call) {
        if (!board.backend->Armed())
            return QAN_ERR_NOT_ARMED;
        return board.backend->Trigger(SimNowNs(), call.Raised());
    });
}

int32_t QanTriggerAoBoards(const uint16_t *ids, int32_t count)
{
    std::string list;
    for (int32_t i = 0; ids && i < count && i < kMostTriggered; ++i)
        list += (i ? " " : "") + std::to_string(ids[i]);
    return Run(
        __func__, Logged("%s, %d", ids ? ("[" + list + "]").c_str() : "null", int(count)), [&](Call &call) -> int32_t {
            if (call.Injected())
                return call.Injected();
            if (!ids)
                return QAN_ERR_NULL_POINTER;
            if (count < 1 || count > kMostTriggered)
                return QAN_ERR_DEVICE_ID;
            // Each board's lock, in the order of their ids so that two such
            // calls cannot wait for each other; every board checked before any starts.
            std::vector<uint16_t> sorted(ids, ids + count);
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                return QAN_ERR_DEVICE_ID;
            std::vector<std::unique_lock<std::mutex>> holds(sorted.size());
            std::vector<Board *> boards;
            for (size_t i = 0; i < sorted.size(); ++i) {
                Board *board = LockOpenBoard(call.Lib(), sorted[i], holds[i]);
                if (!board)
                    return QAN_ERR_DEVICE_ID;
                if (!board->backend->Armed())
                    return QAN_ERR_NOT_ARMED;
                boards.push_back(board);
            }
            // One instant for all: each board's first scan is due then.
            int64_t atNs = SimNowNs();
            int32_t status = QAN_SUCCESS;
            for (Board *board : boards)
                if (int32_t s = board->backend->Trigger(atNs, call.Raised()); s && !status)
                    status = s;
            return status;
        });
}

int32_t QanStopAo(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &call) {
        board.backend->Stop(call.Hold());
        return QAN_SUCCESS;
    });
}

int32_t QanGetAoRepeatCount(uint16_t id, int32_t *count)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &) {
        if (!count)
            return QAN_ERR_NULL_POINTER;
        *count = board.backend->RepeatCount();
        return QAN_SUCCESS;
    });
}

int32_t QanGetAoChannelCount(uint16_t id, int16_t *channels)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &) {
        if (!channels)
            return QAN_ERR_NULL_POINTER;
        *channels = static_cast<int16_t>(board.backend->Channels());
        return QAN_SUCCESS;
    });
}

int32_t QanGetAoQueueRoom(uint16_t id, int32_t *samples)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &call) {
        if (!samples)
            return QAN_ERR_NULL_POINTER;
        size_t room = QAN_AO_MEMORY_SAMPLES;
        board.backend->CatchUp(call.Raised());
        if (board.settings.memoryType == QAN_AO_MEMORY_STREAM)
            room = board.backend->Running()
                ? board.backend->QueueRoom()
                : board.queueCapacity - std::min(board.queueCapacity, board.settings.memory.size());
        *samples = static_cast<int32_t>(room);
        return QAN_SUCCESS;
    });
}

int32_t QanSetAoQueueLevel(uint16_t id, uint32_t samples)
{
    return RunOnBoard(
        __func__, Logged("%u, %u", unsigned(id), unsigned(samples)), id, Needs::Open, [&](Board &board, Call &) {
            board.settings.queueLevel = samples;
            if (board.backend->Running())
                board.backend->SetQueueLevel(samples);
            return QAN_SUCCESS;
        });
}

int32_t QanEndAoStream(uint16_t id)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &call) {
        if (board.backend->Running())
            board.backend->EndStream(call.Raised());
        else
            board.settings.streamEnd = true;
        return QAN_SUCCESS;
    });
}

int32_t QanGetAoStreamStatus(uint16_t id, int64_t *scans, int64_t *underrun)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &call) {
        if (!scans || !underrun)
            return QAN_ERR_NULL_POINTER;
        board.backend->CatchUp(call.Raised());
        board.backend->StreamStatus(*scans, *underrun);
        return QAN_SUCCESS;
    });
}

int32_t QanGetAiChannelCount(uint16_t id, int16_t *channels)
{
    return RunOnBoard(__func__, Logged("%u", unsigned(id)), id, Needs::Open, [&](Board &board, Call &) {
        if (!channels)
            return QAN_ERR_NULL_POINTER;
        *channels = static_cast<int16_t>(board.backend->InputChannels());
        return QAN_SUCCESS;
    });
}

int32_t QanReadAi(uint16_t id, int16_t channel, int16_t range, double *value)
{
    return RunOnBoard(
        __func__, Logged("%u, %d, %d", unsigned(id), channel, range), id, Needs::Open, [&](Board &board, Call &) {
            if (!value)
                return QAN_ERR_NULL_POINTER;
            return ReadInput(board, channel, range, *value);
        });
}

int32_t QanGetErrorString(int32_t code, char *buffer)
{
    return Run(__func__, Logged("%d", int(code)), [&](Call &call) -> int32_t {
        if (call.Injected())
            return call.Injected();
        if (!buffer)
            return QAN_ERR_NULL_POINTER;
        std::lock_guard<std::mutex> hold(call.Lib().lock);
        WriteErrorText(call.Lib(), code, buffer);
        return QAN_SUCCESS;
    });
}

}  // extern "C"

void PostNotices(const Notices &notices)
{
    for (const Notice &n : notices)
        PostMessageCoalesced(n.window, n.message, n.id, n.lParam);
}
