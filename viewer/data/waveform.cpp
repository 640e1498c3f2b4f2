// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "capture_file.h"
#include "ordered_sum.h"
#include "outside_count.h"
#include "waveform_formats.h"
#include "waveform_reader.h"

namespace {

// Builds the summary and the sum of the samples as they load: each piece's
// buckets on the thread that loaded it, while they are in its cache. The sum
// is taken in the samples' order, one after the other from the first, as
// the mean has always been, since another order could round otherwise: it
// runs on whichever thread finds the next piece in line loaded, and on
// through the pieces that are in, while the others go on loading, from the
// blocks that the thread which loaded each piece summed up (ordered_sum.h). With a
// range, each piece's samples outside it are counted beside its buckets.
class SummaryBuilder : public WaveformVisitor {
public:
    SummaryBuilder(MinMaxPyramid &summary, const Range *outside) : m_summary(summary), m_range(outside)
    {
        if (outside)
            m_outside.emplace(*outside);
    }

    void Counted(const float *values, int64_t lines) override
    {
        m_values = values;
        m_reserved = m_summary.Reserve(values, lines);
    }

    void Loaded(int64_t first, int64_t count) override
    {
        if (m_reserved) {
            m_summary.SliceStartsAt(first);
            m_summary.AddSlice(first, first + count);
        }
        if (m_outside)
            m_outsideCount += m_outside->Count(m_values + first, count);
        Piece piece{count, {}};
        SumBlocks(m_values + first, count, piece.blocks);
        std::unique_lock<std::mutex> lock(m_lock);
        m_loaded[first] = std::move(piece);
        if (m_summing)
            return;  // the thread that sums will come to it
        m_summing = true;
        for (auto next = m_loaded.find(m_summed); next != m_loaded.end(); next = m_loaded.find(m_summed)) {
            int64_t from = next->first, end = from + next->second.count;
            Piece in = std::move(next->second);
            m_loaded.erase(next);
            lock.unlock();
            m_sum = AddInOrder(m_sum, m_values + from, end - from, in.blocks);
            lock.lock();
            m_summed = end;
        }
        m_summing = false;
    }

    bool Reserved() const { return m_reserved; }
    double Sum() const { return m_sum; }
    // The range given and the samples outside it, in the waveform.
    void NoteOutside(Waveform &w) const
    {
        if (!m_range)
            return;
        w.outsideLow = m_range->low;
        w.outsideHigh = m_range->high;
        w.outsideCount = m_outsideCount;
    }

private:
    MinMaxPyramid &m_summary;
    const Range *m_range;
    std::optional<OutsideCount> m_outside;
    std::atomic<int64_t> m_outsideCount{0};
    const float *m_values = nullptr;
    bool m_reserved = false;
    std::mutex m_lock;
    struct Piece {
        int64_t count;
        std::vector<SampleBlock> blocks;
    };
    std::map<int64_t, Piece> m_loaded;  // pieces loaded but not yet summed, by their first line
    bool m_summing = false;             // a thread is summing
    int64_t m_summed = 0;               // the samples [0, m_summed) are in m_sum
    double m_sum = 0;
};

// Whether the file's start holds bytes that no text holds, as the console's
// text reader looks at it: for a file asked to be read as CSV columns, whose
// reader would otherwise pass such lines over and find no samples.
bool LooksBinary(const char *path)
{
    constexpr std::streamsize kProbeBytes = 1 << 16;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> start(kProbeBytes);
    in.read(start.data(), kProbeBytes);
    return HoldsBinaryBytes(start.data(), static_cast<size_t>(in.gcount()));
}

// The mean of the samples a capture did not lose, in their order.
double MeanOfCaptured(const Waveform &w)
{
    double sum = 0;
    int64_t n = 0;
    for (int32_t i = 0; i < w.count; ++i)
        if (!std::isnan(w.samples[i])) {
            sum += w.samples[i];
            ++n;
        }
    return n ? sum / double(n) : std::numeric_limits<double>::quiet_NaN();
}

// The summary, the outside count and the mean of w from the builder that saw
// its samples load; false when the summary's memory could not be had.
bool Finish(Waveform &w, const SummaryBuilder &builder)
{
    if (!builder.Reserved())
        return false;
    w.summary.Finish();
    builder.NoteOutside(w);
    if (w.lost)
        w.mean = MeanOfCaptured(w);
    else
        w.mean = w.count ? builder.Sum() / w.count : std::numeric_limits<double>::quiet_NaN();
    return true;
}

// The same for samples that are all in already: one piece.
bool Summarise(Waveform &w, const Range *outside)
{
    SummaryBuilder builder(w.summary, outside);
    builder.Counted(w.samples.get(), w.count);
    builder.Loaded(0, w.count);
    return Finish(w, builder);
}

std::unique_ptr<Waveform> NewTrace(const QString &path, WaveFormat format, int channel, int channels)
{
    auto w = std::make_unique<Waveform>();
    w->path = path;
    w->name = QFileInfo(path).fileName();
    w->format = format;
    w->channel = channel;
    w->channels = channels;
    return w;
}

// A trace a channel of the capture at path.
Outcome OpenCapture(const QString &path, const Range *outside, std::vector<std::unique_ptr<Waveform>> &traces)
{
    std::vector<CaptureTrace> read;
    int64_t skipped = 0, firstSkipped = 0;
    if (Outcome outcome = ReadCaptureFile(path.toLocal8Bit().constData(), read, skipped, firstSkipped); !outcome)
        return outcome;
    for (size_t c = 0; c < read.size(); ++c) {
        auto w = NewTrace(path, WaveFormat::Auto, int(read[c].channel), int(read.size()));
        if (read.size() > 1)
            w->name += QStringLiteral(": ") +
                (read[c].board.empty() ? QString() : QString::fromStdString(read[c].board) + QLatin1Char(' ')) +
                QCoreApplication::translate("Waveform", "channel %1").arg(read[c].channel);
        w->count = int32_t(read[c].samples.size());
        w->samples = std::make_unique<float[]>(size_t(w->count));
        std::copy(read[c].samples.begin(), read[c].samples.end(), w->samples.get());
        w->lost = read[c].lost;
        w->census.notNumbers = skipped;
        w->census.firstNotNumberLine = firstSkipped;
        read[c] = CaptureTrace();
        if (!Summarise(*w, outside))
            return {Reason::NoMemory, QT_TRANSLATE_NOOP("FileProblem", "not enough memory for its summary")};
        traces.push_back(std::move(w));
    }
    return {};
}

}  // namespace

std::vector<std::unique_ptr<Waveform>> OpenWaveforms(
    const QString &path, Outcome &outcome, WaveFormat format, const Range *outside)
{
    std::vector<std::unique_ptr<Waveform>> traces;
    const WaveFormat asked = format;
    QByteArray local = path.toLocal8Bit();
    if (format == WaveFormat::Auto)
        format = DetectFormat(local.constData());
    if (asked == WaveFormat::Auto && format == WaveFormat::Text && LooksLikeCapture(local.constData())) {
        outcome = OpenCapture(path, outside, traces);
        if (!outcome)
            traces.clear();
        return traces;
    }
    auto first = NewTrace(path, asked, 0, 1);
    SummaryBuilder builder(first->summary, outside);
    FormatData data;
    if (format == WaveFormat::Text) {
        outcome = ReadWaveformFile(local.constData(), first->samples, first->count, &first->census, &builder);
    } else {
        // CSV columns, WAV, .npy and raw samples through the shared readers; the builder sees the first channel.
        FormatOptions options;
        options.format = format;
        options.visitor = &builder;
        outcome = ReadFormatFile(local.constData(), options, data);
        // Said first, as what the rows' faults come of.
        if (format == WaveFormat::Csv && !IsOpenProblem(outcome.reason) && LooksBinary(local.constData()))
            outcome = {Reason::Binary,
                QT_TRANSLATE_NOOP("FileProblem", "is not text (it holds NUL or control bytes): give its format")};
        if (outcome) {
            first->samples = std::move(data.channels[0].samples);
            first->count = data.count;
            first->channels = static_cast<int>(data.channels.size());
        }
    }
    if (!outcome)
        return traces;
    if (!Finish(*first, builder)) {
        outcome = {Reason::NoMemory, QT_TRANSLATE_NOOP("FileProblem", "not enough memory for its summary")};
        return traces;
    }
    traces.push_back(std::move(first));
    // Each further channel a trace of its own, named by its header or number (from 1, as --column counts).
    for (size_t c = 1; c < data.channels.size(); ++c) {
        auto w = NewTrace(path, asked, int(c), int(data.channels.size()));
        w->samples = std::move(data.channels[c].samples);
        w->count = data.count;
        if (!Summarise(*w, outside)) {
            outcome = {Reason::NoMemory, QT_TRANSLATE_NOOP("FileProblem", "not enough memory for its summary")};
            traces.clear();
            return traces;
        }
        traces.push_back(std::move(w));
    }
    if (traces.size() > 1)
        for (size_t c = 0; c < traces.size(); ++c) {
            const std::string &header = data.channels[c].name;
            traces[c]->name += QStringLiteral(": ") +
                (header.empty() ? QCoreApplication::translate("Waveform", "column %1").arg(c + 1)
                                : QString::fromStdString(header));
        }
    return traces;
}

std::unique_ptr<Waveform> OpenWaveform(const QString &path, Outcome &outcome, WaveFormat format, const Range *outside)
{
    std::vector<std::unique_ptr<Waveform>> traces = OpenWaveforms(path, outcome, format, outside);
    return traces.empty() ? nullptr : std::move(traces.front());
}

WaveformStats StatsOf(const Waveform &w, double clockUs, const Range &range)
{
    WaveformStats s;
    s.samples = w.count;
    Extremes all = w.summary.Span(0, w.count);
    s.min = all.Empty() ? std::numeric_limits<float>::quiet_NaN() : all.min;
    s.max = all.Empty() ? std::numeric_limits<float>::quiet_NaN() : all.max;
    s.mean = w.mean;
    s.durationS = w.count * clockUs / 1e6;
    s.lost = w.lost;
    if (w.outsideCount >= 0 && w.outsideLow == range.low && w.outsideHigh == range.high) {
        s.outside = w.outsideCount;  // counted as the file loaded
        return s;
    }

    // Buckets wholly inside the range hold no sample outside it; only the
    // others are scanned, in shares side by side on the loader's threads.
    int64_t buckets = w.summary.BucketCount();
    auto outside = [&](int64_t from, int64_t to) {
        int64_t n = 0;
        for (int64_t b = from; b < to; ++b) {
            Extremes e = w.summary.Bucket(b);
            if (e.min >= range.low && e.max <= range.high)
                continue;
            int64_t end = std::min<int64_t>(w.count, (b + 1) * MinMaxPyramid::kBucket);
            for (int64_t i = b * MinMaxPyramid::kBucket; i < end; ++i)
                n += w.samples[i] < range.low || w.samples[i] > range.high;
        }
        return n;
    };
    constexpr int64_t kShare = 1 << 14;  // buckets: a million samples
    int64_t shares = std::min<int64_t>(WaveformReader::Threads(), (buckets + kShare - 1) / kShare);
    std::vector<int64_t> counts(std::max<int64_t>(shares, 1), 0);
    std::vector<std::thread> helpers;
    auto share = [&](int64_t k) { counts[k] = outside(buckets * k / shares, buckets * (k + 1) / shares); };
    for (int64_t k = 1; k < shares; ++k) {
        try {
            helpers.emplace_back(share, k);
        } catch (const std::system_error &) {
            share(k);
        }
    }
    if (shares > 0)
        share(0);
    for (std::thread &helper : helpers)
        helper.join();
    s.outside = 0;
    for (int64_t n : counts)
        s.outside += n;
    return s;
}
