// SPDX-License-Identifier: LGPL-2.1-or-later
// The capture's queue and its writing thread. Lines are written in the C
// locale whatever the process's, with std::to_chars:
//   value,index,due time in us,code      a sample
//   # gap: N samples lost from index K   samples dropped unwritten to make room
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include "capture.h"
#include "converter/converter.h"

namespace {

constexpr size_t kChunkSamples = 4096;  // taken from the queue at a time
constexpr size_t kLineChars = 96;       // the longest line, with room to spare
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
Capture::Capture() : queue(new uint16_t[kQueueSamples])
{
    thread = std::thread(&Capture::Run, this);
}

Capture::~Capture()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        quitting = true;
        giveUpAt = std::chrono::steady_clock::now() + kGiveUpAfter;
    }
    changed.notify_all();
    thread.join();
}

void Capture::Begin(const std::string &target, const Range &outputRange, double outputPeriodUs, int outputChannels)
{
    std::lock_guard<std::mutex> hold(lock);
    ++begun;
    Entry begin(Entry::kBegin);
    begin.path = target;
    begin.range = &outputRange;
    begin.periodUs = outputPeriodUs;
    begin.channels = static_cast<uint64_t>(outputChannels);
    // Read at the start, on the caller's thread, as QANDEX_CAPTURE is.
    if (const char *limitText = std::getenv(kLimitVariable); limitText && *limitText) {
        begin.limit = ParseSize(limitText);
        if (!begin.limit)
            begin.badLimit = limitText;
    }
    entries.push_back(std::move(begin));
    changed.notify_all();
}

void Capture::Add(const std::vector<uint16_t> &codes, uint64_t from, uint64_t to)
{
    std::lock_guard<std::mutex> hold(lock);
    if (failed == begun || from >= to)
        return;
    // The queue keeps the latest samples: what the writer has not yet taken
    // makes room for them, so that a target that stays slow is shown the gaps
    // as they happen rather than a queue's length behind.
    uint64_t count = to - from;
    if (used + count > kQueueSamples)
        DropOldest(std::min<uint64_t>(used + count - kQueueSamples, used));
    if (count > kQueueSamples) {
        Push(Entry::kGap, from, count - kQueueSamples);
        from += count - kQueueSamples;
        count = kQueueSamples;
    }
    size_t n = codes.size();
    size_t source = static_cast<size_t>(from % n);
    size_t into = (head + used) % kQueueSamples;
    for (uint64_t i = 0; i < count; ++i) {
        queue[into] = codes[source];
        if (++source == n)
            source = 0;
        if (++into == kQueueSamples)
            into = 0;
    }
    used += count;
    Push(Entry::kSamples, from, count);
    changed.notify_all();
}

// Turns the oldest `count` queued samples into gaps, in their place among the entries.
void Capture::DropOldest(uint64_t count)
{
    for (size_t i = 0; count && i < entries.size(); ++i) {
        if (entries[i].kind != Entry::kSamples)
            continue;
        uint64_t first = entries[i].first;
        uint64_t dropped = std::min(count, entries[i].count);
        head = static_cast<size_t>((head + dropped) % kQueueSamples);
        used -= static_cast<size_t>(dropped);
        count -= dropped;
        if (i && entries[i - 1].kind == Entry::kGap && entries[i - 1].first + entries[i - 1].count == first) {
            entries[i - 1].count += dropped;
            entries[i].first += dropped;
            if (!(entries[i].count -= dropped))
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i--));
        } else if (dropped == entries[i].count) {
            entries[i].kind = Entry::kGap;
        } else {
            entries[i].first += dropped;
            entries[i].count -= dropped;
            Entry gap(Entry::kGap);
            gap.first = first;
            gap.count = dropped;
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i++), gap);
        }
    }
}

void Capture::End()
{
    std::lock_guard<std::mutex> hold(lock);
    entries.emplace_back(Entry::kEnd);
    ++endsQueued;
    changed.notify_all();
}

bool Capture::WaitWritten(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, timeout, [this] { return entries.empty() && !writing; });
}

// Queues samples or a gap, joined to the entry before it where they follow on.
void Capture::Push(Entry::Kind kind, uint64_t first, uint64_t count)
{
    if (!count)
        return;
    if (!entries.empty()) {
        Entry &last = entries.back();
        if (last.kind == kind && last.first + last.count == first) {
            last.count += count;
            return;
        }
    }
    Entry entry(kind);
    entry.first = first;
    entry.count = count;
    entries.push_back(entry);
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
    text.resize(kChunkSamples * kLineChars);
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return !entries.empty() || quitting; });
        if (entries.empty())
            return;
        writing = true;
        Entry &entry = entries.front();
        switch (entry.kind) {
        case Entry::kBegin: {
            Entry begin = std::move(entry);
            entries.pop_front();
            Open(begin, hold);
            break;
        }
        case Entry::kSamples: {
            size_t count = static_cast<size_t>(std::min<uint64_t>(entry.count, kChunkSamples));
            uint64_t first = entry.first;
            for (size_t i = 0; i < count; ++i)
                chunk[i] = queue[(head + i) % kQueueSamples];
            head = (head + count) % kQueueSamples;
            used -= count;
            entry.first += count;
            if (!(entry.count -= count))
                entries.pop_front();
            hold.unlock();
            WriteSamples(chunk.data(), first, count);
            hold.lock();
            break;
        }
        case Entry::kGap: {
            // One line for one run lost, however many drops made it.
            Entry gap = entry;
            entries.pop_front();
            while (!entries.empty() && entries.front().kind == Entry::kGap &&
                   entries.front().first == gap.first + gap.count) {
                gap.count += entries.front().count;
                entries.pop_front();
            }
            hold.unlock();
            WriteGap(gap.first, gap.count);
            hold.lock();
            break;
        }
        case Entry::kEnd:
            entries.pop_front();
            --endsQueued;
            hold.unlock();
            Close();
            hold.lock();
            discarding = false;
            break;
        }
        // This output's target failed while the output still runs (no end is
        // queued, so it is the engine's present output): it queues no more of it.
        if (discarding && !endsQueued)
            failed = begun;
        writing = false;
        if (entries.empty())
            changed.notify_all();
    }
}

// Opens the output's target. A FIFO that has no reader yet is tried again
// until the output ends.
void Capture::Open(const Entry &begin, std::unique_lock<std::mutex> &hold)
{
    path = begin.path;
    range = begin.range;
    periodUs = begin.periodUs;
    channels = begin.channels;
    limit = begin.limit;
    held = 0;
    discarding = false;
    warnedOfGap = false;
    if (!begin.badLimit.empty()) {
        Stop(std::string("is not written: ") + kLimitVariable + "=" + begin.badLimit +
             " is no size (a whole number of bytes, or of KiB, MiB or GiB with K, M or G after it)");
        return;
    }
    for (;;) {
        hold.unlock();
        // Non-blocking, so that a full pipe never stops the thread from giving up at the end.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
        int error = errno;
        hold.lock();
        if (fd >= 0) {
            // A file's limit counts what earlier outputs appended to it; one
            // with no room for the longest line is full, so that a capture cut
            // at the limit is not followed by the next one's first lines.
            struct stat target;
            if (::fstat(fd, &target) == 0 && S_ISREG(target.st_mode))
                held = static_cast<uint64_t>(target.st_size);
            if (limit && held + kLineChars > limit) {
                hold.unlock();
                StopAtLimit();
                hold.lock();
            }
            return;
        }
        if (error != ENXIO || endsQueued || quitting) {
            hold.unlock();
            Fail(error == ENXIO ? "has no reader" : "cannot be opened", error);
            hold.lock();
            return;
        }
        changed.wait_for(hold, std::chrono::milliseconds(10), [this] { return endsQueued || quitting; });
    }
}

void Capture::WriteSamples(const uint16_t *codes, uint64_t first, size_t count)
{
    if (discarding)
        return;
    char *p = text.data();
    // With several channels, a line is one channel's sample of scan k; its
    // channel comes last, so that a line of one channel reads as before.
    for (size_t i = 0; i < count; ++i) {
        uint64_t k = (first + i) / channels;
        char *end = p + kLineChars;
        p = std::to_chars(p, end, Produced(*range, codes[i])).ptr;
        *p++ = ',';
        p = std::to_chars(p, end, k).ptr;
        *p++ = ',';
        p = std::to_chars(p, end, static_cast<double>(k) * periodUs, std::chars_format::fixed, 3).ptr;
        *p++ = ',';
        p = std::to_chars(p, end, static_cast<unsigned>(codes[i])).ptr;
        if (channels > 1) {
            *p++ = ',';
            p = std::to_chars(p, end, (first + i) % channels).ptr;
        }
        *p++ = '\n';
    }
    WriteLines(text.data(), static_cast<size_t>(p - text.data()));
}

void Capture::WriteGap(uint64_t first, uint64_t count)
{
    if (discarding)
        return;
    if (!warnedOfGap) {
        std::fprintf(stderr, "qandex: the capture to %s cannot keep up with the output; the samples it loses are marked in it\n",
                     path.c_str());
        warnedOfGap = true;
    }
    std::string line = "# gap: " + std::to_string(count) + " samples lost from index " + std::to_string(first / channels);
    if (channels > 1)
        line += ", channel " + std::to_string(first % channels);  // where in the scan the loss begins
    line += "\n";
    WriteLines(line.data(), line.size());
}

// Writes whole lines up to the target's limit; at the limit, the capture ends
// after the last line that fits, so that it stays a waveform file.
bool Capture::WriteLines(const char *data, size_t count)
{
    if (!limit || held + count <= limit) {
        held += count;
        return WriteAll(data, count);
    }
    size_t fits = static_cast<size_t>(limit - held);
    while (fits && data[fits - 1] != '\n')
        --fits;
    held += fits;
    if (fits && !WriteAll(data, fits))
        return false;
    StopAtLimit();
    return false;
}

void Capture::StopAtLimit()
{
    Stop("has reached its limit of " + std::to_string(limit) + " bytes (" + kLimitVariable + ")");
}

// Writes all of it, waiting for a slow target; on a failure, ends the capture.
bool Capture::WriteAll(const char *data, size_t size)
{
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n >= 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN) {
            if (error == EPIPE) {
                // Take the SIGPIPE that the write raised, so that it is not left pending.
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                timespec now{0, 0};
                sigtimedwait(&pipe, nullptr, &now);
            }
            Fail("failed", error);
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 50);
        std::lock_guard<std::mutex> hold(lock);
        if (quitting && std::chrono::steady_clock::now() > giveUpAt) {
            Fail("takes no more; it is left incomplete", ETIMEDOUT);
            return false;
        }
    }
    return true;
}

// Ends this output's capture with one message; the rest of it is discarded.
void Capture::Fail(const char *what, int error)
{
    Stop(std::string(what) + " (" + std::strerror(error) + ")");
}

void Capture::Stop(const std::string &why)
{
    std::fprintf(stderr, "qandex: the capture to %s %s; output goes on without it\n", path.c_str(), why.c_str());
    Close();
    discarding = true;
}

void Capture::Close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
