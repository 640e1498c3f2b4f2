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

// Begins capturing the output that starts now, to the file at path (none if
// empty) and to the caller's sink; false if the board cannot get a capture,
// which it says on standard error.
bool SimBoard::BeginCapture(const char *path)
{
    try {
        if (!m_capture)
            m_capture = std::make_unique<Capture>(m_name);
        std::vector<const Range *> ranges(m_ranges.begin() + static_cast<ptrdiff_t>(m_firstChannel),
            m_ranges.begin() + static_cast<ptrdiff_t>(m_firstChannel + m_scanChannels));
        m_capture->Begin(path, m_sink, m_sinkContext, ranges, m_periodNs / 1000.0, m_model);
        return true;
    } catch (const std::exception &) {  // no memory or no thread for it
        std::fprintf(stderr, "qandex: the output is not captured%s%s: out of resources\n", *path ? " to " : "", path);
        return false;
    }
}

void SimBoard::EndCapture()
{
    if (m_capturing)
        m_capture->End(m_done * m_scanChannels);
    m_capturing = false;
}

// When the output thread should next wake: at the next sample's end, but not
// sooner than a batch from now, and not later than the end of a finite output.
int64_t SimBoard::NextWakeNs(int64_t nowNs) const
{
    double next = m_startNs + (m_done + 1) * m_periodNs;
    double wake = std::max(next, static_cast<double>(nowNs + kBatchNs));
    if (m_total)
        wake = std::min(wake, m_startNs + m_total * m_periodNs);
    return static_cast<int64_t>(std::ceil(wake));
}

void SimBoard::Work()
{
    std::unique_lock<std::mutex> hold(m_lock);
    int threads = ++m_outputThreads;
    for (int most = gMostOutputThreads; threads > most && !gMostOutputThreads.compare_exchange_weak(most, threads);) {
    }
    size_t fifoScans = QAN_AO_FIFO_SAMPLES / m_scanChannels;  // the whole scans the FIFO holds
    double fifoNs = static_cast<double>(fifoScans) * m_periodNs;
    int64_t plannedNs = m_startNs;
    while (m_running && !m_stopRequested) {
        Notices notices;
        int64_t nowNs = SimRealNowNs();
        if (nowNs - plannedNs > fifoNs)
            m_events.Notify(AO_EVENT_CLOCK_ERROR, AOM_CLOCK_ERROR, notices);
        RunUntil(nowNs, notices);
        bool finished = !m_running;
        plannedNs = NextWakeNs(nowNs);
        if (finished)
            --m_outputThreads;
        hold.unlock();
        PostNotices(notices);
        if (finished)
            return;  // the next start or stop joins this thread
        hold.lock();
        m_wake.wait_until(hold, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(plannedNs)),
            [this] { return m_stopRequested; });
    }
    --m_outputThreads;
}

int32_t SimBoard::StartOutput(const Output &output, Notices &out)
{
    const Settings &settings = output.settings;
    const std::vector<float> &memory = settings.memory;
    m_scanChannels = static_cast<size_t>(settings.channels);
    m_firstChannel = m_scanChannels == 1 ? m_channel : 0;
    m_stream = settings.memoryType == QAN_AO_MEMORY_STREAM;
    m_fault = false;
    try {
        if (m_stream) {
            // The queue's first samples; they are converted as they are output.
            m_codes.clear();
            m_queue.Clear();
            m_queue.SetCapacity(output.queueCapacity);
            m_queue.Push(memory.data(), memory.size());
        } else {
            m_codes.resize(memory.size());
        }
    } catch (const std::bad_alloc &) {
        return QAN_ERR_NO_MEMORY;
    }
    // Each channel converts in its own range.
    for (size_t i = 0; i < m_codes.size(); ++i) {
        m_fault |= std::isnan(memory[i]);
        m_codes[i] = Quantise(*m_ranges[m_firstChannel + i % m_scanChannels], memory[i]);
    }
    m_passScans = m_stream ? 0 : memory.size() / m_scanChannels;
    m_periodNs = static_cast<double>(settings.clockUs) * 1000.0;
    m_done = 0;
    m_total = settings.repeatTimes && !m_stream ? static_cast<uint64_t>(settings.repeatTimes) * m_passScans : 0;
    m_repeatCount = 0;
    m_events = output.events;
    m_queueLevel = settings.queueLevel;
    m_lowArmed = true;
    m_streamEnd = settings.streamEnd;
    m_underrun = -1;
    m_stopRequested = false;
    const char *path = std::getenv("QANDEX_CAPTURE");
    if ((path && *path) || m_sink)
        m_capturing = BeginCapture(path ? path : "");
    m_running = true;
    m_armed = output.armOnly;
    if (m_armed)
        return QAN_SUCCESS;
    return Launch(SimNowNs(), out);
}

int32_t SimBoard::Trigger(int64_t atNs, Notices &out)
{
    if (!m_armed)
        return QAN_ERR_NOT_ARMED;
    m_armed = false;
    return Launch(atNs, out);
}

int32_t SimBoard::Launch(int64_t startNs, Notices &out)
{
    m_startNs = startNs;
    m_events.Notify(AO_EVENT_OUTPUT_START, AOM_OUTPUT_START, out);
    if (m_fault)
        m_events.Notify(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
    if (!SimManualClock()) {
        try {
            m_worker = std::thread(&SimBoard::Work, this);
        } catch (const std::system_error &) {
            m_running = false;
            EndCapture();
            return QAN_ERR_NO_MEMORY;
        }
    }
    return QAN_SUCCESS;
}

void SimBoard::AwaitNoWorker(std::unique_lock<std::mutex> &hold)
{
    m_joined.wait(hold, [this] { return !m_joining; });
    if (m_running || !m_worker.joinable())
        return;
    // Never joined with the lock held: the thread may need it to see the stop.
    std::thread worker = std::move(m_worker);
    m_joining = true;
    hold.unlock();
    worker.join();
    hold.lock();
    m_joining = false;
    m_joined.notify_all();
}

void SimBoard::StopOutput(std::unique_lock<std::mutex> &hold)
{
    // While the lock was released, a start on another thread may have begun a
    // new output; that one is stopped too.
    do {
        m_running = false;
        m_armed = false;
        m_stopRequested = true;
        m_wake.notify_all();
        AwaitNoWorker(hold);
    } while (m_running);
    EndCapture();
    m_queue.Clear();  // a stop discards what a stream had queued
}

void SimBoard::RunUntil(int64_t nowNs, Notices &out)
{
    if (!m_running || m_armed || nowNs <= m_startNs)
        return;
    uint64_t due = static_cast<uint64_t>((nowNs - m_startNs) / m_periodNs);
    if (m_stream) {
        RunStream(due, out);
        return;
    }
    if (m_total)
        due = std::min(due, m_total);
    if (due <= m_done)
        return;

    // Every channel of a scan at the scan's due time.
    size_t n = m_passScans;
    if (m_capturing)
        m_capture->Add(m_codes, m_done * m_scanChannels, due * m_scanChannels);
    uint64_t passes = due / n - m_done / n;
    const uint16_t *last = &m_codes[(due - 1) % n * m_scanChannels];
    std::copy(last, last + m_scanChannels, m_present.begin() + static_cast<ptrdiff_t>(m_firstChannel));
    m_done = due;
    if (passes) {
        uint64_t count = static_cast<uint64_t>(m_repeatCount) + passes;
        m_repeatCount = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
        m_events.Notify(AO_EVENT_REPEAT_END, AOM_REPEAT_COUNT, out);
    }
    if (m_total && m_done == m_total) {
        m_running = false;
        EndCapture();
        m_events.Notify(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
    }
}
