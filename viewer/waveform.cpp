// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "waveform_formats.h"
#include "waveform_reader.h"

// Turns one file into a Waveform and works out its figures. Loading reads the samples through the
// text reader or the shared format readers, then builds the min/max summary and the mean once.
// StatsOf takes these as they are, so a new clock or range costs at most a scan of some buckets.
// On failure the result is null and error names the file without its folder.
std::unique_ptr<Waveform> OpenWaveform(const QString &path, QString &error)
{
    auto w = std::make_unique<Waveform>();
    w->path = path;
    QString name = QFileInfo(path).fileName();
    QByteArray local = path.toLocal8Bit();
    WaveformRead read = WaveformRead::Loaded;
    if (DetectFormat(local.constData()) == WaveFormat::Text) {
        read = ReadWaveformFile(local.constData(), w->samples, w->count);
    } else {
        // CSV columns, WAV, .npy and raw samples through the shared readers; the viewer shows the first channel.
        FormatData data;
        std::string why;
        FormatRead outcome = ReadFormatFile(local.constData(), FormatOptions(), data, why);
        if (outcome == FormatRead::BadFormat) {
            // Drops the path and the two characters after it from the front of why, as the message
            // already names the file; why must be at least that long, or substr throws.
            error = QStringLiteral("Cannot load %1: %2.").arg(name, QString::fromLocal8Bit(why.substr(local.size() + 2)));
            return nullptr;
        }
        read = outcome == FormatRead::CannotOpen ? WaveformRead::CannotOpen
               : outcome == FormatRead::ReadFailed ? WaveformRead::ReadFailed
               : outcome == FormatRead::NoMemory   ? WaveformRead::NoMemory
                                                   : WaveformRead::Loaded;
        if (read == WaveformRead::Loaded) {
            // Takes over the first channel's array; whatever else data holds goes when it leaves
            // scope.
            w->samples = std::move(data.channels[0].samples);
            w->count = data.count;
        }
    }
    switch (read) {
    case WaveformRead::Loaded:
        break;
    case WaveformRead::CannotOpen:
        error = QStringLiteral("Cannot open %1: it does not exist, is not a file, or may not be read.").arg(name);
        return nullptr;
    case WaveformRead::ReadFailed:
        error = QStringLiteral("Cannot read %1: reading it failed part way.").arg(name);
        return nullptr;
    case WaveformRead::NoMemory:
        error = QStringLiteral("Cannot load %1: not enough memory for its samples.").arg(name);
        return nullptr;
    }
    if (!w->summary.Build(w->samples.get(), w->count)) {
        error = QStringLiteral("Cannot load %1: not enough memory for its summary.").arg(name);
        return nullptr;
    }
    // A float sum would stall: from 16777216 on, adding 1 changes nothing.
    double sum = 0;
    for (int32_t i = 0; i < w->count; ++i)
        sum += w->samples[i];
    // No samples, no mean: NaN, as for min and max in StatsOf.
    w->mean = w->count ? sum / w->count : std::numeric_limits<double>::quiet_NaN();
    return w;
}

WaveformStats StatsOf(const Waveform &w, double clockUs, const Range &range)
{
    WaveformStats s;
    s.samples = w.count;
    Extremes all = w.summary.Span(0, w.count);
    s.min = all.Empty() ? std::numeric_limits<float>::quiet_NaN() : all.min;
    s.max = all.Empty() ? std::numeric_limits<float>::quiet_NaN() : all.max;
    s.mean = w.mean;
    // clockUs is microseconds a sample: 500 samples at 20 make 0.01 s.
    s.durationS = w.count * clockUs / 1e6;

    // Buckets wholly inside the range hold no sample outside it; only the others are scanned.
    s.outside = 0;
    for (int64_t b = 0; b < w.summary.BucketCount(); ++b) {
        Extremes e = w.summary.Bucket(b);
        if (e.min >= range.low && e.max <= range.high)
            continue;
        // The last bucket may be part full, so its end stops at count.
        int64_t end = std::min<int64_t>(w.count, (b + 1) * MinMaxPyramid::kBucket);
        // A sample equal to a limit is inside, and a NaN fails both comparisons, so neither is
        // counted.
        for (int64_t i = b * MinMaxPyramid::kBucket; i < end; ++i)
            s.outside += w.samples[i] < range.low || w.samples[i] > range.high;
    }
    return s;
}
