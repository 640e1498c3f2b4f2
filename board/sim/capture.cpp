// SPDX-License-Identifier: LGPL-2.1-or-later
// The capture's queue and its writing thread. Lines are written in the C
// locale whatever the process's, with std::to_chars:
//   value,index,due time in us,code[,channel[,board]]    a sample
//   # gap: N samples lost from index K[, channel C][, board B]
//                                                        samples dropped unwritten to make room
// The channel is there for a board of several channels, and for every board
// while others write to the same target, which then names the board too.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "capture.h"
#include "converter.h"

namespace {

constexpr size_t kChunkSamples = 4096;                  // taken from the queue at a time
constexpr size_t kLineChars = 96;                       // the longest line, with room to spare
constexpr auto kGiveUpAfter = std::chrono::seconds(3);  // at the end, for a target that takes nothing
constexpr const char *kLimitVariable = "QANDEX_CAPTURE_LIMIT";

// A size such as 4096, 64K, 500M or 2G (K, M, G for KiB, MiB, GiB); 0 if the
// text is no whole positive size.
uint64_t ParseSize(const char *text)
{
    uint64_t number = 0;
    const char *end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, number);
    if (error != std::errc() || number == 0)
        return 0;
    int shift = 0;
    if (rest != end) {
        const char *units = "KMG";
        const char *unit = std::strchr(units, *rest);
        if (!*rest || !unit || rest + 1 != end)
            return 0;
        shift = 10 * static_cast<int>(unit - units + 1);
    }
    if (number > (UINT64_MAX >> shift))
        return 0;
    return number << shift;
}

}  // namespace

// The queue is left uninitialised, so that the start that makes it need not
// wait for two megabytes to be cleared.
Capture::Capture(std::string board) : m_queue(new uint16_t[kQueueSamples]), m_board(std::move(board))
{
    m_thread = std::thread(&Capture::Run, this);
}

Capture::~Capture()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quitting = true;
        m_giveUpAt = std::chrono::steady_clock::now() + kGiveUpAfter;
    }
    m_changed.notify_all();
    m_thread.join();
}

void Capture::Begin(const std::string &path, QanSimCaptureSink sink, void *context,
    const std::vector<const Range *> &ranges, double periodUs, const AnalogModel &model)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_begun;
    Entry begin(Entry::kBegin);
    begin.path = path;
    begin.sink = sink;
    begin.context = context;
    begin.ranges = ranges;
    begin.periodUs = periodUs;
    begin.model = model;
    // Read at the start, on the caller's thread, as QANDEX_CAPTURE is.
    if (const char *limitText = std::getenv(kLimitVariable); !path.empty() && limitText && *limitText) {
        begin.limit = ParseSize(limitText);
        if (!begin.limit)
            begin.badLimit = limitText;
    }
    m_entries.push_back(std::move(begin));
    m_changed.notify_all();
}

void Capture::Add(const std::vector<uint16_t> &codes, uint64_t from, uint64_t to)
{
    size_t n = codes.size();
    AddFrom(from, to, [&codes, n](uint64_t k) { return codes[static_cast<size_t>(k % n)]; });
}

void Capture::Add(const uint16_t *codes, uint64_t first, uint64_t count)
{
    AddFrom(first, first + count, [codes, first](uint64_t k) { return codes[k - first]; });
}

template <typename CodeAt>
void Capture::AddFrom(uint64_t from, uint64_t to, CodeAt codeAt)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_failed == m_begun || from >= to)
        return;
    // The queue keeps the latest samples: what the writer has not yet taken
    // makes room for them, so that a target that stays slow is shown the gaps
    // as they happen rather than a queue's length behind.
    uint64_t count = to - from;
    if (m_used + count > kQueueSamples)
        DropOldest(std::min<uint64_t>(m_used + count - kQueueSamples, m_used));
    if (count > kQueueSamples) {
        Push(Entry::kGap, from, count - kQueueSamples);
        from += count - kQueueSamples;
        count = kQueueSamples;
    }
    size_t into = (m_head + m_used) % kQueueSamples;
    for (uint64_t i = 0; i < count; ++i) {
        m_queue[into] = codeAt(from + i);
        if (++into == kQueueSamples)
            into = 0;
    }
    m_used += count;
    Push(Entry::kSamples, from, count);
    m_changed.notify_all();
}

void Capture::DropOldest(uint64_t count)
{
    for (size_t i = 0; count && i < m_entries.size(); ++i) {
        if (m_entries[i].kind != Entry::kSamples)
            continue;
        uint64_t first = m_entries[i].first;
        uint64_t dropped = std::min(count, m_entries[i].count);
        m_head = static_cast<size_t>((m_head + dropped) % kQueueSamples);
        m_used -= static_cast<size_t>(dropped);
        count -= dropped;
        if (i && m_entries[i - 1].kind == Entry::kGap && m_entries[i - 1].first + m_entries[i - 1].count == first) {
            m_entries[i - 1].count += dropped;
            m_entries[i].first += dropped;
            if (!(m_entries[i].count -= dropped))
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i--));
        } else if (dropped == m_entries[i].count) {
            m_entries[i].kind = Entry::kGap;
        } else {
            m_entries[i].first += dropped;
            m_entries[i].count -= dropped;
            Entry gap(Entry::kGap);
            gap.first = first;
            gap.count = dropped;
            m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(i++), gap);
        }
    }
}

void Capture::End(uint64_t produced)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.emplace_back(Entry::kEnd);
    m_entries.back().count = produced;
    ++m_endsQueued;
    m_changed.notify_all();
}

bool Capture::WaitWritten(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, timeout, [this] { return m_entries.empty() && !m_writing; });
}

// Queues samples or a gap, joined to the entry before it where they follow on.
void Capture::Push(Entry::Kind kind, uint64_t first, uint64_t count)
{
    if (!count)
        return;
    if (!m_entries.empty()) {
        Entry &last = m_entries.back();
        if (last.kind == kind && last.first + last.count == first) {
            last.count += count;
            return;
        }
    }
    Entry entry(kind);
    entry.first = first;
    entry.count = count;
    m_entries.push_back(entry);
}

void Capture::Run()
{
    // A reader that goes away must end the capture, not the process: with
    // SIGPIPE blocked in this thread, the write fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    std::vector<uint16_t> chunk(kChunkSamples);
    m_values.resize(kChunkSamples);
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return !m_entries.empty() || m_quitting; });
        if (m_entries.empty())
            return;
        m_writing = true;
        Entry &entry = m_entries.front();
        switch (entry.kind) {
        case Entry::kBegin: {
            Entry begin = std::move(entry);
            m_entries.pop_front();
            Open(begin, hold);
            break;
        }
        case Entry::kSamples: {
            size_t count = static_cast<size_t>(std::min<uint64_t>(entry.count, kChunkSamples));
            uint64_t first = entry.first;
            for (size_t i = 0; i < count; ++i)
                chunk[i] = m_queue[(m_head + i) % kQueueSamples];
            m_head = (m_head + count) % kQueueSamples;
            m_used -= count;
            entry.first += count;
            if (!(entry.count -= count))
                m_entries.pop_front();
            hold.unlock();
            WriteSamples(chunk.data(), first, count);
            hold.lock();
            break;
        }
        case Entry::kGap: {
            // One line for one run lost, however many drops made it.
            Entry gap = entry;
            m_entries.pop_front();
            while (!m_entries.empty() && m_entries.front().kind == Entry::kGap &&
                m_entries.front().first == gap.first + gap.count) {
                gap.count += m_entries.front().count;
                m_entries.pop_front();
            }
            hold.unlock();
            WriteGap(gap.first, gap.count);
            hold.lock();
            break;
        }
        case Entry::kEnd: {
            uint64_t produced = entry.count;
            m_entries.pop_front();
            --m_endsQueued;
            hold.unlock();
            ToSink(QAN_SIM_CAPTURE_END, 0, produced);
            m_sink = nullptr;
            Close();
            hold.lock();
            m_discarding = false;
            break;
        }
        }
        // This output's target failed while the output still runs (no end is
        // queued, so it is the engine's present output) and it has no sink: it
        // queues no more of it.
        if (m_discarding && !m_sink && !m_endsQueued)
            m_failed = m_begun;
        m_writing = false;
        if (m_entries.empty())
            m_changed.notify_all();
    }
}

// Opens the output's target. A FIFO that has no reader yet is tried again
// until the output ends.
void Capture::Open(const Entry &begin, std::unique_lock<std::mutex> &hold)
{
    m_path = begin.path;
    m_sink = begin.sink;
    m_context = begin.context;
    m_ranges = begin.ranges;
    m_periodUs = begin.periodUs;
    m_channels = begin.ranges.size();
    m_model = begin.model;
    // Each output's noise of its own, the same in every run of a program.
    m_noise.seed(begin.model.seed * 0x9E3779B97F4A7C15u + m_outputs++);
    m_limit = begin.limit;
    m_discarding = false;
    m_warnedOfGap = false;
    if (m_sink) {
        hold.unlock();
        ToSink(QAN_SIM_CAPTURE_BEGIN, 0, 0);
        hold.lock();
    }
    if (m_path.empty()) {
        m_discarding = true;
        return;
    }
    if (!begin.badLimit.empty()) {
        Stop(std::string("is not written: ") + kLimitVariable + "=" + begin.badLimit +
            " is no size (a whole number of bytes, or of KiB, MiB or GiB with K, M or G after it)");
        return;
    }
    for (;;) {
        hold.unlock();
        int error = m_target.Open(m_path, m_limit);
        hold.lock();
        if (!error) {
            // A file's limit counts what any writer appended to it; one with
            // no room for the longest line is full, so that a capture cut at
            // the limit is not followed by the next one's first lines.
            if (m_limit && m_target.Full(kLineChars)) {
                hold.unlock();
                StopAtLimit();
                hold.lock();
            }
            return;
        }
        if (error != ENXIO || m_endsQueued || m_quitting) {
            hold.unlock();
            Fail(error == ENXIO ? "has no reader" : "cannot be opened", error);
            hold.lock();
            return;
        }
        m_changed.wait_for(hold, std::chrono::milliseconds(10), [this] { return m_endsQueued || m_quitting; });
    }
}

void Capture::ToSink(int32_t kind, uint64_t first, uint64_t count, const uint16_t *codes) const
{
    if (!m_sink)
        return;
    QanSimCaptureBlock block{kind, static_cast<int32_t>(m_channels), m_periodUs, first, count, codes};
    m_sink(m_context, &block);
}

void Capture::WriteSamples(const uint16_t *codes, uint64_t first, size_t count)
{
    ToSink(QAN_SIM_CAPTURE_SAMPLES, first, count, codes);
    if (m_discarding)
        return;
    // Drawn once, as the lines may be made again.
    for (size_t i = 0; i < count; ++i)
        m_values[i] = m_model.NoisyValue(*m_ranges[(first + i) % m_channels], codes[i], m_noise);
    // With several channels, a line is one channel's sample of scan k; its
    // channel comes last, so that a line of one channel reads as before.
    WriteLines([&](bool withBoard, CaptureTarget::Lines &lines) {
        lines.text.resize(count * (kLineChars + m_board.size()));
        lines.ends.clear();
        char *start = lines.text.data(), *p = start;
        for (size_t i = 0; i < count; ++i) {
            uint64_t k = (first + i) / m_channels;
            char *end = p + kLineChars;
            p = std::to_chars(p, end, m_values[i]).ptr;
            *p++ = ',';
            p = std::to_chars(p, end, k).ptr;
            *p++ = ',';
            p = std::to_chars(p, end, static_cast<double>(k) * m_periodUs, std::chars_format::fixed, 3).ptr;
            *p++ = ',';
            p = std::to_chars(p, end, static_cast<unsigned>(codes[i])).ptr;
            if (m_channels > 1 || withBoard) {
                *p++ = ',';
                p = std::to_chars(p, end, (first + i) % m_channels).ptr;
            }
            if (withBoard) {
                *p++ = ',';
                p = std::copy(m_board.begin(), m_board.end(), p);
            }
            *p++ = '\n';
            lines.ends.push_back(static_cast<size_t>(p - start));
        }
    });
}

void Capture::WriteGap(uint64_t first, uint64_t count)
{
    ToSink(QAN_SIM_CAPTURE_LOST, first, count);
    if (m_discarding)
        return;
    if (!m_warnedOfGap) {
        std::fprintf(stderr,
            "qandex: the capture to %s cannot keep up with the output; the samples it loses are marked in it\n",
            m_path.c_str());
        m_warnedOfGap = true;
    }
    std::string line =
        "# gap: " + std::to_string(count) + " samples lost from index " + std::to_string(first / m_channels);
    if (m_channels > 1)
        line += ", channel " + std::to_string(first % m_channels);  // where in the scan the loss begins
    WriteLines([&](bool withBoard, CaptureTarget::Lines &lines) {
        std::string text = line + (withBoard ? ", board " + m_board : std::string()) + "\n";
        lines.text.assign(text.begin(), text.end());
        lines.ends.assign(1, text.size());
    });
}

// Writes whole lines up to the target's limit; at the limit, the capture ends
// after the last line that fits, so that it stays a waveform file.
void Capture::WriteLines(const CaptureTarget::Format &format)
{
    int error = 0;
    auto giveUp = [this] {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_quitting && std::chrono::steady_clock::now() > m_giveUpAt;
    };
    switch (m_target.Write(format, giveUp, error)) {
    case CaptureTarget::Wrote::kAll: break;
    case CaptureTarget::Wrote::kAtLimit: StopAtLimit(); break;
    case CaptureTarget::Wrote::kGaveUp: Fail("takes no more; it is left incomplete", ETIMEDOUT); break;
    case CaptureTarget::Wrote::kFailed: Fail("failed", error); break;
    }
}

void Capture::StopAtLimit()
{
    Stop("has reached its limit of " + std::to_string(m_limit) + " bytes (" + kLimitVariable + ")");
}

// Ends this output's capture with one message; the rest of it is discarded.
void Capture::Fail(const char *what, int error)
{
    Stop(std::string(what) + " (" + std::strerror(error) + ")");
}

void Capture::Stop(const std::string &why)
{
    std::fprintf(stderr, "qandex: the capture to %s %s; output goes on without it\n", m_path.c_str(), why.c_str());
    Close();
    m_discarding = true;
}

void Capture::Close()
{
    m_target.Close();
}
