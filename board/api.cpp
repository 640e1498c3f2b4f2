// The library calls: each logs itself, takes an injected failure if one is
// waiting, checks its id and arguments against the board, and acts.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board.h"

namespace {

// Holds the library's lock for one call and records it in the call log.
class Call {
public:
    Call(const char *function, const char *format, ...) __attribute__((format(printf, 3, 4)))
        : lib(TheLibrary()), hold(lib.lock)
    {
        char args[160];
        va_list list;
        va_start(list, format);
        std::vsnprintf(args, sizeof args, format, list);
        va_end(list);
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
        hold.unlock();
        PostNotices(notices);
    }

    Library &lib;
    std::unique_lock<std::mutex> hold;
    Notices notices;
    int32_t injected = 0;
};

// The common opening of a call on an open board: the injected failure, then the id.
#define OPEN_BOARD(call, id)                 \
    if ((call).injected)                     \
        return (call).injected;              \
    Board *board = FindOpenBoard((call).lib, id); \
    if (!board)                              \
        return QAN_ERR_DEVICE_ID;

// The same, for calls that change what is output and so need it stopped.
#define STOPPED_BOARD(call, id) \
    OPEN_BOARD(call, id)        \
    if (board->running)         \
        return QAN_ERR_BUSY;

// Stops the board's output. The lock is released while the output thread
// ends, and another thread may release the board meanwhile.
#define STOP_OUTPUT(call, board, id)    \
    StopOutput(*(board), (call).hold); \
    if ((board)->id != (id))           \
        return QAN_ERR_DEVICE_ID;

void Defaults(Board &board)
{
    board.channels = 1;
    board.memoryType = 0;
    board.eventTimes = 1;
    board.eventWindow = nullptr;
    board.eventMask = 0;
    board.range = FindRange(0);
    board.repeatTimes = 1;
    board.clockUs = 1000.0f;
    board.memory.clear();
    board.memory.shrink_to_fit();
    board.enabled = false;
    board.repeatCount = 0;
    board.code = Quantise(*board.range, static_cast<float>(board.range->zero));
}

uint16_t IssueId(Library &lib)
{
    for (;;) {
        uint16_t id = lib.nextId++;
        if (id == 0 || id == 0xFFFF)
            continue;
        bool inUse = false;
        for (auto &b : lib.boards)
            inUse |= b->id == id;
        if (!inUse)
            return id;
    }
}

}  // namespace

Library::Library()
{
    // QANDEX_BOARDS lists the boards present, by name, separated by commas.
    const char *list = std::getenv("QANDEX_BOARDS");
    std::string names = list && *list ? list : "QAN000";
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        if (!name.empty()) {
            boards.push_back(std::make_unique<Board>());
            boards.back()->name = name;
        }
        start = end + 1;
    }
}

Library::~Library()
{
    std::unique_lock<std::mutex> hold(lock);
    for (auto &b : boards)
        StopOutput(*b, hold);
}

Library &TheLibrary()
{
    static Library lib;
    return lib;
}

Board *FindOpenBoard(Library &lib, uint16_t id)
{
    if (id == 0)
        return nullptr;  // the id of every board that is not open
    for (auto &b : lib.boards)
        if (b->id == id)
            return b.get();
    return nullptr;
}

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
    for (auto &b : call.lib.boards) {
        if (b->name != deviceName)
            continue;
        if (!b->id) {
            b->id = IssueId(call.lib);
            Defaults(*b);
        }
        *id = b->id;
        return QAN_SUCCESS;
    }
    return QAN_ERR_DEVICE_NAME;
}

int32_t QanExit(uint16_t id)
{
    Call call("QanExit", "%u", unsigned(id));
    OPEN_BOARD(call, id)
    STOP_OUTPUT(call, board, id)
    Defaults(*board);
    board->id = 0;
    return QAN_SUCCESS;
}

int32_t QanResetProcess(uint16_t id)
{
    Call call("QanResetProcess", "%u", unsigned(id));
    OPEN_BOARD(call, id)
    STOP_OUTPUT(call, board, id)
    board->repeatCount = 0;
    return QAN_SUCCESS;
}

int32_t QanResetDevice(uint16_t id)
{
    Call call("QanResetDevice", "%u", unsigned(id));
    OPEN_BOARD(call, id)
    STOP_OUTPUT(call, board, id)
    Defaults(*board);
    return QAN_SUCCESS;
}

int32_t QanSetAoChannels(uint16_t id, int16_t channels)
{
    Call call("QanSetAoChannels", "%u, %d", unsigned(id), channels);
    STOPPED_BOARD(call, id)
    if (channels != QAN_AO_CHANNELS)
        return QAN_ERR_CHANNELS;
    board->channels = channels;
    return QAN_SUCCESS;
}

int32_t QanSetAoMemoryType(uint16_t id, int16_t memoryType)
{
    Call call("QanSetAoMemoryType", "%u, %d", unsigned(id), memoryType);
    STOPPED_BOARD(call, id)
    if (memoryType != 0 && memoryType != 1)
        return QAN_ERR_MEMORY_TYPE;
    board->memoryType = memoryType;
    return QAN_SUCCESS;
}

int32_t QanSetAoEventSamplingTimes(uint16_t id, uint32_t times)
{
    Call call("QanSetAoEventSamplingTimes", "%u, %u", unsigned(id), unsigned(times));
    STOPPED_BOARD(call, id)
    if (times < 1)
        return QAN_ERR_EVENT_TIMES;
    board->eventTimes = times;
    return QAN_SUCCESS;
}

int32_t QanSetAoEvent(uint16_t id, HWND hWnd, uint32_t eventMask)
{
    Call call("QanSetAoEvent", "%u, %s, 0x%" PRIx32, unsigned(id), hWnd ? "window" : "null", eventMask);
    STOPPED_BOARD(call, id)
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
    STOPPED_BOARD(call, id)
    const Range *r = FindRange(range);
    if (!r)
        return QAN_ERR_RANGE;
    board->range = r;
    board->code = Quantise(*r, static_cast<float>(r->zero));
    return QAN_SUCCESS;
}

int32_t QanResetAoMemory(uint16_t id)
{
    Call call("QanResetAoMemory", "%u", unsigned(id));
    STOPPED_BOARD(call, id)
    board->memory.clear();
    board->memory.shrink_to_fit();
    return QAN_SUCCESS;
}

int32_t QanSetAoRepeatTimes(uint16_t id, int32_t repeatTimes)
{
    Call call("QanSetAoRepeatTimes", "%u, %d", unsigned(id), int(repeatTimes));
    STOPPED_BOARD(call, id)
    if (repeatTimes < 0)
        return QAN_ERR_REPEAT_TIMES;
    board->repeatTimes = repeatTimes;
    return QAN_SUCCESS;
}

int32_t QanSetAoSamplingClock(uint16_t id, float periodUs)
{
    Call call("QanSetAoSamplingClock", "%u, %g", unsigned(id), double(periodUs));
    STOPPED_BOARD(call, id)
    if (!std::isfinite(periodUs) || periodUs < QAN_AO_CLOCK_MIN_US || periodUs > QAN_AO_CLOCK_MAX_US)
        return QAN_ERR_CLOCK;
    board->clockUs = periodUs;
    return QAN_SUCCESS;
}

int32_t QanSetAoSamplingDataEx(uint16_t id, int32_t count, const float *samples)
{
    Call call("QanSetAoSamplingDataEx", "%u, %d, %s", unsigned(id), int(count), samples ? "data" : "null");
    STOPPED_BOARD(call, id)
    if (!samples)
        return QAN_ERR_NULL_POINTER;
    if (count < 1 || count > QAN_AO_MEMORY_SAMPLES)
        return QAN_ERR_SAMPLE_COUNT;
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
    STOPPED_BOARD(call, id)
    if (channel < 0 || channel >= board->channels)
        return QAN_ERR_CHANNEL_NUMBER;
    board->enabled = true;
    return QAN_SUCCESS;
}

int32_t QanStartAo(uint16_t id)
{
    Call call("QanStartAo", "%u", unsigned(id));
    OPEN_BOARD(call, id)
    // One output thread per board: the last one must have ended first. The
    // lock is released while it ends, so the board is looked at afresh.
    AwaitNoWorker(*board, call.hold);
    if (board->id != id)
        return QAN_ERR_DEVICE_ID;
    if (board->running)
        return QAN_ERR_BUSY;
    if (board->memory.empty())
        return QAN_ERR_NO_DATA;
    if (!board->enabled)
        return QAN_ERR_NO_CHANNEL;
    return StartOutput(call.lib, *board, call.notices);
}

int32_t QanStopAo(uint16_t id)
{
    Call call("QanStopAo", "%u", unsigned(id));
    OPEN_BOARD(call, id)
    StopOutput(*board, call.hold);
    return QAN_SUCCESS;
}

int32_t QanGetAoRepeatCount(uint16_t id, int32_t *count)
{
    Call call("QanGetAoRepeatCount", "%u", unsigned(id));
    OPEN_BOARD(call, id)
    if (!count)
        return QAN_ERR_NULL_POINTER;
    *count = board->repeatCount;
    return QAN_SUCCESS;
}

int32_t QanGetErrorString(int32_t code, char *buffer)
{
    Call call("QanGetErrorString", "%d", int(code));
    if (call.injected)
        return call.injected;
    if (!buffer)
        return QAN_ERR_NULL_POINTER;
    WriteErrorText(call.lib, code, buffer);
    return QAN_SUCCESS;
}

}  // extern "C"
