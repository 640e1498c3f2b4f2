// SPDX-License-Identifier: LGPL-2.1-or-later
// The output engine: clocks samples out against the monotonic clock, counts
// passes and raises the end, repeat and clock-error notifications.
//
// Time is never accumulated: on each wake the engine works out how many
// whole sample periods have passed since the start and completes exactly
// that many samples, so it cannot drift. It wakes at most once a
// millisecond and does all the samples that fell due in between in one batch.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "sim_board.h"

namespace {

constexpr int64_t kBatchNs = 1000000;  // the shortest sleep between wakes

int64_t RealNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Begins capturing the output that starts now; false if the board cannot
// get a capture, which it says on standard error.
bool BeginCapture(Board &board, const char *path)
{
    try {
        if (!board.capture)
            board.capture = std::make_unique<Capture>();
        board.capture->Begin(path, *board.range, board.periodNs / 1000.0);
        return true;
    } catch (const std::exception &) {  // no memory or no thread for it
        std::fprintf(stderr, "qandex: the output is not captured to %s: out of resources\n", path);
        return false;
    }
}

void EndCapture(Board &board)
{
    if (board.capturing)
        board.capture->End();
    board.capturing = false;
}

// When the output thread should next wake: at the next sample's end, but not
// sooner than a batch from now, and not later than the end of a finite output.
int64_t NextWakeNs(const Board &board, int64_t nowNs)
{
    double next = board.startNs + (board.done + 1) * board.periodNs;
    double wake = std::max(next, static_cast<double>(nowNs + kBatchNs));
    if (board.total)
        wake = std::min(wake, board.startNs + board.total * board.periodNs);
    return static_cast<int64_t>(std::ceil(wake));
}

void Worker(Library *lib, Board *board)
{
    std::unique_lock<std::mutex> hold(lib->lock);
    lib->mostOutputThreads = std::max(lib->mostOutputThreads, ++board->outputThreads);
    double fifoNs = QAN_AO_FIFO_SAMPLES * board->periodNs;
    int64_t plannedNs = board->startNs;
    while (board->running && !board->stopRequested) {
        Notices notices;
        int64_t nowNs = RealNowNs();
        if (nowNs - plannedNs > fifoNs)
            board->Notify(AO_EVENT_CLOCK_ERROR, AOM_CLOCK_ERROR, notices);
        RunUntil(*board, nowNs, notices);
        bool finished = !board->running;
        plannedNs = NextWakeNs(*board, nowNs);
        if (finished)
            --board->outputThreads;
        hold.unlock();
        PostNotices(notices);
        if (finished)
            return;  // the next start or stop joins this thread
        hold.lock();
        board->wake.wait_until(hold, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(plannedNs)),
                               [board] { return board->stopRequested; });
    }
    --board->outputThreads;
}

}  // namespace

int64_t NowNs(const Library &lib)
{
    return lib.manualClock ? lib.manualNowNs : RealNowNs();
}

int32_t StartOutput(Library &lib, Board &board, Notices &out)
{
    try {
        board.codes.resize(board.memory.size());
    } catch (const std::bad_alloc &) {
        return QAN_ERR_NO_MEMORY;
    }
    bool fault = false;
    for (size_t i = 0; i < board.memory.size(); ++i) {
        fault |= std::isnan(board.memory[i]);
        board.codes[i] = Quantise(*board.range, board.memory[i]);
    }
    board.periodNs = static_cast<double>(board.clockUs) * 1000.0;
    board.done = 0;
    board.total = board.repeatTimes ? static_cast<uint64_t>(board.repeatTimes) * board.memory.size() : 0;
    board.repeatCount = 0;
    board.stopRequested = false;
    if (const char *path = std::getenv("QANDEX_CAPTURE"); path && *path)
        board.capturing = BeginCapture(board, path);
    board.running = true;
    board.startNs = NowNs(lib);
    board.Notify(AO_EVENT_OUTPUT_START, AOM_OUTPUT_START, out);
    if (fault)
        board.Notify(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
    if (!lib.manualClock) {
        try {
            board.worker = std::thread(Worker, &lib, &board);
        } catch (const std::system_error &) {
            board.running = false;
            EndCapture(board);
            return QAN_ERR_NO_MEMORY;
        }
    }
    return QAN_SUCCESS;
}

void AwaitNoWorker(Board &board, std::unique_lock<std::mutex> &hold)
{
    board.joined.wait(hold, [&board] { return !board.joining; });
    if (board.running || !board.worker.joinable())
        return;
    // Never joined with the lock held: the thread may need it to see the stop.
    std::thread worker = std::move(board.worker);
    board.joining = true;
    hold.unlock();
    worker.join();
    hold.lock();
    board.joining = false;
    board.joined.notify_all();
}

void StopOutput(Board &board, std::unique_lock<std::mutex> &hold)
{
    // While the lock was released, a start on another thread may have begun a
    // new output; that one is stopped too.
    do {
        board.running = false;
        board.stopRequested = true;
        board.wake.notify_all();
        AwaitNoWorker(board, hold);
    } while (board.running);
    EndCapture(board);
}

void RunUntil(Board &board, int64_t nowNs, Notices &out)
{
    if (!board.running || nowNs <= board.startNs)
        return;
    uint64_t due = static_cast<uint64_t>((nowNs - board.startNs) / board.periodNs);
    if (board.total)
        due = std::min(due, board.total);
    if (due <= board.done)
        return;

    size_t n = board.codes.size();
    if (board.capturing)
        board.capture->Add(board.codes, board.done, due);
    uint64_t passes = due / n - board.done / n;
    board.code = board.codes[(due - 1) % n];
    board.done = due;
    if (passes) {
        uint64_t count = static_cast<uint64_t>(board.repeatCount) + passes;
        board.repeatCount = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
        board.Notify(AO_EVENT_REPEAT_END, AOM_REPEAT_COUNT, out);
    }
    if (board.total && board.done == board.total) {
        board.running = false;
        EndCapture(board);
        board.Notify(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
    }
}
