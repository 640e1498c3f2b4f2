// SPDX-License-Identifier: LGPL-2.1-or-later
// Controls of the simulated board for tests: injected failures and faults,
// the call log, a hand-driven clock and a look at the converter. Those that
// allocate run their body in Guard (boundary.h), as the library calls do.
#include <chrono>
#include <cstring>

#include "board.h"
#include "boundary.h"
#include "post_message.h"
#include "qandex_sim.h"
#include "sim/capture.h"
#include "sim/sim_board.h"
#include "sim/sim_clock.h"

namespace {

// Lets a test steer the simulated boards and read back what they did. Controls that name one board
// reach it through LockOpenBoard, which takes an empty unique_lock for the board's lock; those
// that touch every board go through AllBoards and lock one board at a time. The injected failures
// and the call log belong to the Library and are guarded by lib.lock instead. Notices are gathered
// while a board's lock is held and posted after it is released, so posting never happens under
// that lock.
void Raise(uint16_t id, uint32_t eventBit, UINT message)
{
    Guard([&] {
        Notices notices;
        {
            std::unique_lock<std::mutex> hold;
            if (Board *b = LockOpenBoard(TheLibrary(), id, hold))
                b->Events().Notify(eventBit, message, notices);
        }
        PostNotices(notices);
    });
}

}  // namespace

extern "C" {

void QanSimFailNext(const char *function, int32_t status)
{
    Guard([&] {
        Library &lib = TheLibrary();
        std::lock_guard<std::mutex> hold(lib.lock);
        // Setting the same function again replaces the status that is waiting; failures do not
        // queue up.
        lib.failNext[function] = status;
    });
}

void QanSimRaiseClockError(uint16_t id)
{
    Raise(id, AO_EVENT_CLOCK_ERROR, AOM_CLOCK_ERROR);
}

void QanSimRaiseDaError(uint16_t id)
{
    Raise(id, AO_EVENT_DA_ERROR, AOM_DA_ERROR);
}

size_t QanSimCallCount(void)
{
    Library &lib = TheLibrary();
    std::lock_guard<std::mutex> hold(lib.lock);
    return lib.calls.size();
}

// Returns the full length of the call's text, not the number of bytes copied, so size 0 can be
// used to ask how much room is needed (the result plus 1). An index past the end gives 0 and an
// empty string.
size_t QanSimCall(size_t i, char *buffer, size_t size)
{
    Library &lib = TheLibrary();
    std::lock_guard<std::mutex> hold(lib.lock);
    if (i >= lib.calls.size()) {
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    const std::string &call = lib.calls[i];
    if (size) {
        // One byte is kept for the terminator: with size 8 and a text of 20 characters, 7 are
        // copied, buffer[7] ends the string and 20 is returned. The test for size above keeps size
        // - 1 from wrapping round at 0.
        size_t n = std::min(size - 1, call.size());
        std::memcpy(buffer, call.data(), n);
        buffer[n] = '\0';
    }
    return call.size();
}

void QanSimClearCalls(void)
{
    Library &lib = TheLibrary();
    std::lock_guard<std::mutex> hold(lib.lock);
    lib.calls.clear();
}

void QanSimUseManualClock(int on)
{
    SimUseManualClock(on != 0);
}

void QanSimAdvanceClock(uint64_t microseconds)
{
    if (!SimManualClock())
        return;
    Guard([&] {
        // The list is built before the clock moves, so a failure to allocate it leaves the time as
        // it was.
        std::vector<Board *> boards = AllBoards(TheLibrary());
        // 250 microseconds move the clock by 250000 ns. It moves once, before the loop, so that
        // every board is brought up to the same instant.
        int64_t nowNs = SimAdvanceManualClock(static_cast<int64_t>(microseconds) * 1000);
        Notices notices;
        for (Board *b : boards) {
            std::lock_guard<std::mutex> hold(b->lock);
            if (b->backend)
                b->backend->AdvanceTo(nowNs, notices);
        }
        PostNotices(notices);
    });
}

int32_t QanSimOutputValue(uint16_t id, double *value)
{
    return QanSimChannelOutputValue(id, 0, value);
}

int32_t QanSimChannelOutputValue(uint16_t id, int16_t channel, double *value)
{
    std::unique_lock<std::mutex> hold;
    Board *b = LockOpenBoard(TheLibrary(), id, hold);
    if (!b)
        return QAN_ERR_DEVICE_ID;
    // The id is checked first, so an unknown board gives QAN_ERR_DEVICE_ID even with a null value.
    if (!value)
        return QAN_ERR_NULL_POINTER;
    if (channel < 0 || channel >= b->backend->Channels())
        return QAN_ERR_CHANNEL_NUMBER;
    if (!b->backend->ProducedValue(channel, *value))
        *value = Produced(*b->settings.range, 0);  // a real board: its converter is not looked at
    return QAN_SUCCESS;
}

void QanSimStallOutput(uint16_t id, uint32_t milliseconds)
{
    std::unique_lock<std::mutex> hold;
    if (Board *b = LockOpenBoard(TheLibrary(), id, hold))
        b->backend->Stall(milliseconds);
}

int QanSimWaitForCaptures(uint32_t timeoutMs)
{
    return Guard(0, [&] {
        // Captures live as long as the library; waiting on them needs no lock of a board.
        std::vector<Capture *> captures;
        for (Board *b : AllBoards(TheLibrary())) {
            std::lock_guard<std::mutex> hold(b->lock);
            if (b->backend)
                if (Capture *c = b->backend->OutputCapture())
                    captures.push_back(c);
        }
        // One deadline is shared by all the captures: with a timeout of 500 ms and a first capture
        // that takes 300, the second is given about 200.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (Capture *c : captures)
            if (!c->WaitWritten(
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())))
                return 0;
        return 1;
    });
}

int32_t QanSimCaptureTo(uint16_t id, QanSimCaptureSink sink, void *context)
{
    std::unique_lock<std::mutex> hold;
    Board *b = LockOpenBoard(TheLibrary(), id, hold);
    if (!b)
        return QAN_ERR_DEVICE_ID;
    if (b->backend->Running())
        return QAN_ERR_BUSY;
    return b->backend->CaptureTo(sink, context) ? QAN_SUCCESS : QAN_ERR_DEVICE_NAME;
}

int32_t QanSimSetAoQueueSamples(uint16_t id, int32_t samples)
{
    std::unique_lock<std::mutex> hold;
    Board *b = LockOpenBoard(TheLibrary(), id, hold);
    if (!b)
        return QAN_ERR_DEVICE_ID;
    if (samples < 1 || samples > QAN_AO_MEMORY_SAMPLES)
        return QAN_ERR_SAMPLE_COUNT;
    if (b->backend->Running())
        return QAN_ERR_BUSY;
    b->queueCapacity = static_cast<size_t>(samples);
    return QAN_SUCCESS;
}

int32_t QanSimStartInstant(uint16_t id, int64_t *ns)
{
    std::unique_lock<std::mutex> hold;
    Board *b = LockOpenBoard(TheLibrary(), id, hold);
    if (!b)
        return QAN_ERR_DEVICE_ID;
    if (!ns)
        return QAN_ERR_NULL_POINTER;
    // Having no start instant is not an error: the call still succeeds, and the caller must look
    // for -1.
    if (!b->backend->StartInstant(*ns))
        *ns = -1;
    return QAN_SUCCESS;
}

int QanSimMostOutputThreads(void)
{
    return SimBoard::MostOutputThreads();
}

void QanSimReset(void)
{
    Guard([] {
        Library &lib = TheLibrary();
        for (Board *b : AllBoards(lib)) {
            std::unique_lock<std::mutex> hold(b->lock);
            if (!b->backend)
                continue;
            // Stop is handed the lock itself, which is why this loop holds a unique_lock and not a
            // lock_guard.
            b->backend->Stop(hold);
            b->queueCapacity = QAN_AO_MEMORY_SAMPLES;
            ReleaseId(lib, *b);
            // The loops over AllBoards skip a board without a backend, so an on-demand board drops
            // out of them from here on.
            if (b->onDemand)
                b->backend.reset();
        }
        // Taken only after the loop, when no board's lock is held any more. The ids start from 1
        // again once the boards above have given theirs up.
        std::lock_guard<std::mutex> hold(lib.lock);
        lib.nextId = 1;
        SimUseManualClock(false);
        lib.failNext.clear();
        lib.calls.clear();
        SimBoard::ClearMostOutputThreads();
    });
}

}  // extern "C"
