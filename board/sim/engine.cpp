// SPDX-License-Identifier: LGPL-2.1-or-later
// The output engine: clocks samples out against the monotonic clock, counts
// passes and raises the end, repeat and clock-error notifications.
//
// Time is never accumulated: on each wake the engine works out how many
// whole sample periods have passed since the start and completes exactly
// that many samples, so it cannot drift. It wakes at most once a
// millisecond and does all the samples that fell due in between in one batch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "sim_board.h"
#include "sim_clock.h"

namespace {

constexpr int64_t kBatchNs = 1000000;  // the shortest sleep between wakes

std::atomic<int> gMostOutputThreads{0};  // over all boards, for the test controls

}  // namespace

int SimBoard::MostOutputThreads()
{
    return gMostOutputThreads;
}

void SimBoard::ClearMostOutputThreads()
{
    gMostOutputThreads = 0;
}

// Begins capturing the output that starts now; false if the board cannot
// get a capture, which it says on standard error.
bool SimBoard::BeginCapture(const char *path)
{
    try {
        if (!capture_)
            capture_ = std::make_unique<Capture>();
        capture_->Begin(path, *range_, periodNs_ / 1000.0, static_cast<int>(scanChannels_));
        return true;
    } catch (const std::exception &) {  // no memory or no thread for it
        std::fprintf(stderr, "qandex: the output is not captured to %s: out of resources\n", path);
        return false;
    }
}

void SimBoard::EndCapture()
{
    if (capturing_)
        capture_->End();
    capturing_ = false;
}

// When the output thread should next wake: at the next sample's end, but not
// sooner than a batch from now, and not later than the end of a finite output.
int64_t SimBoard::NextWakeNs(int64_t nowNs) const
{
    double next = startNs_ + (done_ + 1) * periodNs_;
    double wake = std::max(next, static_cast<double>(nowNs + kBatchNs));
    if (total_)
        wake = std::min(wake, startNs_ + total_ * periodNs_);
    return static_cast<int64_t>(std::ceil(wake));
}

void SimBoard::Work()
{
    std::unique_lock<std::mutex> hold(lock_);
    int threads = ++outputThreads_;
    for (int most = gMostOutputThreads; threads > most && !gMostOutputThreads.compare_exchange_weak(most, threads);) {
    }
    size_t fifoScans = QAN_AO_FIFO_SAMPLES / scanChannels_;  // the whole scans the FIFO holds
    double fifoNs = static_cast<double>(fifoScans) * periodNs_;
    int64_t plannedNs = startNs_;
    while (running_ && !stopRequested_) {
        Notices notices;
        int64_t nowNs = SimRealNowNs();
        if (nowNs - plannedNs > fifoNs)
            Notify(AO_EVENT_CLOCK_ERROR, AOM_CLOCK_ERROR, notices);
        RunUntil(nowNs, notices);
        bool finished = !running_;
        plannedNs = NextWakeNs(nowNs);
        if (finished)
            --outputThreads_;
        hold.unlock();
        PostNotices(notices);
        if (finished)
            return;  // the next start or stop joins this thread
        hold.lock();
        wake_.wait_until(hold, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(plannedNs)),
                         [this] { return stopRequested_; });
    }
    --outputThreads_;
}

int32_t SimBoard::StartOutput(const Output &output, Notices &out)
{
    const std::vector<float> &memory = output.samples;
    try {
        codes_.resize(memory.size());
    } catch (const std::bad_alloc &) {
        return QAN_ERR_NO_MEMORY;
    }
    bool fault = false;
    for (size_t i = 0; i < memory.size(); ++i) {
        fault |= std::isnan(memory[i]);
        codes_[i] = Quantise(output.range, memory[i]);
    }
    range_ = &output.range;
    scanChannels_ = static_cast<size_t>(output.channels);
    firstChannel_ = scanChannels_ == 1 ? channel_ : 0;
    passScans_ = memory.size() / scanChannels_;
    periodNs_ = static_cast<double>(output.clockUs) * 1000.0;
    done_ = 0;
    total_ = output.repeatTimes ? static_cast<uint64_t>(output.repeatTimes) * passScans_ : 0;
    repeatCount_ = 0;
    id_ = output.id;
    window_ = output.window;
    eventMask_ = output.eventMask;
    stopRequested_ = false;
    if (const char *path = std::getenv("QANDEX_CAPTURE"); path && *path)
        capturing_ = BeginCapture(path);
    running_ = true;
    startNs_ = SimNowNs();
    Notify(AO_EVENT_OUTPUT_START, AOM_OUTPUT_START, out);
    if (fault)
        Notify(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
    if (!SimManualClock()) {
        try {
            worker_ = std::thread(&SimBoard::Work, this);
        } catch (const std::system_error &) {
            running_ = false;
            EndCapture();
            return QAN_ERR_NO_MEMORY;
        }
    }
    return QAN_SUCCESS;
}

void SimBoard::AwaitNoWorker(std::unique_lock<std::mutex> &hold)
{
    joined_.wait(hold, [this] { return !joining_; });
    if (running_ || !worker_.joinable())
        return;
    // Never joined with the lock held: the thread may need it to see the stop.
    std::thread worker = std::move(worker_);
    joining_ = true;
    hold.unlock();
    worker.join();
    hold.lock();
    joining_ = false;
    joined_.notify_all();
}

void SimBoard::StopOutput(std::unique_lock<std::mutex> &hold)
{
    // While the lock was released, a start on another thread may have begun a
    // new output; that one is stopped too.
    do {
        running_ = false;
        stopRequested_ = true;
        wake_.notify_all();
        AwaitNoWorker(hold);
    } while (running_);
    EndCapture();
}

void SimBoard::RunUntil(int64_t nowNs, Notices &out)
{
    if (!running_ || nowNs <= startNs_)
        return;
    uint64_t due = static_cast<uint64_t>((nowNs - startNs_) / periodNs_);
    if (total_)
        due = std::min(due, total_);
    if (due <= done_)
        return;

    // Every channel of a scan at the scan's due time.
    size_t n = passScans_;
    if (capturing_)
        capture_->Add(codes_, done_ * scanChannels_, due * scanChannels_);
    uint64_t passes = due / n - done_ / n;
    const uint16_t *last = &codes_[(due - 1) % n * scanChannels_];
    std::copy(last, last + scanChannels_, present_.begin() + static_cast<ptrdiff_t>(firstChannel_));
    done_ = due;
    if (passes) {
        uint64_t count = static_cast<uint64_t>(repeatCount_) + passes;
        repeatCount_ = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
        Notify(AO_EVENT_REPEAT_END, AOM_REPEAT_COUNT, out);
    }
    if (total_ && done_ == total_) {
        running_ = false;
        EndCapture();
        Notify(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
    }
}
