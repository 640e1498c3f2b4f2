// SPDX-License-Identifier: LGPL-2.1-or-later
// The capture of a board's output: every produced sample as a line of text
// in the target that QANDEX_CAPTURE names, and in blocks to a sink of the
// caller's own (QanSimCaptureTo), by a thread of its own so that a slow or
// failing target never holds up the output or the library's other calls.
//
// The output engine hands samples over under the board's lock; they wait in
// a bounded queue. When it is full the oldest samples not yet written make
// room for the new ones, and are marked in the capture by a gap line. A
// target that fails ends that output's capture with one message on standard
// error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analog_model.h"
#include "capture_target.h"
#include "qandex_sim.h"

struct Range;

class Capture {
public:
    static constexpr size_t kQueueSamples = size_t(1) << 20;  // about a second at the fastest clock

    // The capture of the board of that name. Throws std::bad_alloc or
    // std::system_error if it cannot get its queue or thread.
    explicit Capture(std::string board);
    // Writes what is queued, giving up after a few seconds on a target that
    // is slow to take it, and ends the thread.
    ~Capture();

    // The engine's side; none of these waits for the target.
    // A new output: the target at path (none if empty) is opened anew, for
    // appending, up to the size that QANDEX_CAPTURE_LIMIT names, and the sink
    // (if not null) is handed its blocks.
    // Its samples are scans of as many channels as `ranges` has, interleaved,
    // each channel converting in its own range, and their values the analog
    // model's for their codes.
    void Begin(const std::string &path, QanSimCaptureSink sink, void *context, const std::vector<const Range *> &ranges,
        double periodUs, const AnalogModel &model = {});
    // Samples [from, to) of the output, sample k being codes[k % codes.size()].
    void Add(const std::vector<uint16_t> &codes, uint64_t from, uint64_t to);
    // Samples [first, first + count) of the output, sample k being codes[k - first].
    void Add(const uint16_t *codes, uint64_t first, uint64_t count);
    // The output has stopped or ended after `produced` samples: the target
    // is closed once all is written.
    void End(uint64_t produced);

    // Waits until everything handed over is written and the target closed;
    // false if the timeout passed first.
    bool WaitWritten(std::chrono::milliseconds timeout);

private:
    struct Entry {
        enum Kind { kBegin, kSamples, kGap, kEnd } kind;
        explicit Entry(Kind k) : kind(k) {}
        uint64_t first = 0, count = 0;  // kSamples, kGap: the samples' indices; kEnd: count produced
        std::string path;               // kBegin: the output's targets and how its samples read
        QanSimCaptureSink sink = nullptr;
        void *context = nullptr;
        std::vector<const Range *> ranges;  // one a channel of a scan
        double periodUs = 0;
        uint64_t limit = 0;    // kBegin: the most bytes the target may hold, 0 for no limit
        std::string badLimit;  // kBegin: a limit that was set but is no size
        AnalogModel model;     // kBegin: the values of the codes
    };

    template <typename CodeAt>
    void AddFrom(uint64_t from, uint64_t to, CodeAt codeAt);
    void Push(Entry::Kind kind, uint64_t first, uint64_t count);
    void DropOldest(uint64_t count);
    void Run();
    void Open(const Entry &begin, std::unique_lock<std::mutex> &hold);
    void WriteSamples(const uint16_t *codes, uint64_t first, size_t count);
    void WriteGap(uint64_t first, uint64_t count);
    void ToSink(int32_t kind, uint64_t first, uint64_t count, const uint16_t *codes = nullptr) const;
    void WriteLines(const CaptureTarget::Format &format);
    void Fail(const char *what, int error);
    void Stop(const std::string &why);
    void StopAtLimit();
    void Close();

    // Shared with the engine, under `m_lock`.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Entry> m_entries;
    std::unique_ptr<uint16_t[]> m_queue;  // the codes of queued samples: a ring of kQueueSamples
    size_t m_head = 0, m_used = 0;
    uint64_t m_begun = 0, m_failed = 0;  // outputs begun; the last one whose target failed
    int m_endsQueued = 0;
    bool m_writing = false;  // the thread is at work on an entry it took
    bool m_quitting = false;
    std::chrono::steady_clock::time_point m_giveUpAt;

    // The writing thread's own.
    const std::string m_board;  // the name that lines give when others write to the target too
    CaptureTarget m_target;
    std::string m_path;
    QanSimCaptureSink m_sink = nullptr;  // this output's sink, or null
    void *m_context = nullptr;
    std::vector<const Range *> m_ranges;  // a scan's channels'
    double m_periodUs = 0;
    uint64_t m_channels = 1;    // a line names its channel when there are more
    uint64_t m_limit = 0;       // the target's limit, 0 for none
    bool m_discarding = false;  // this output has no target file: none named, or it failed
    bool m_warnedOfGap = false;
    std::vector<double> m_values;  // of the samples being written
    AnalogModel m_model;
    std::mt19937_64 m_noise;  // the model's noise, drawn anew for each output
    uint64_t m_outputs = 0;

    std::thread m_thread;
};
