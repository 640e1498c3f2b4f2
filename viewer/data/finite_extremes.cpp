// SPDX-License-Identifier: GPL-3.0-or-later
#include "finite_extremes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "waveform.h"

FiniteExtremes FiniteExtremesOf(const Waveform &w, int64_t from, int64_t to)
{
    FiniteExtremes f;
    f.extremes = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, w.count);
    // Finite extremes of the whole stretch mean that it holds no infinity: they are the answer,
    // from a few entries of the summary. Unless one is a zero, whose sign the scan below takes
    // from the first zero in its own order.
    Extremes all = w.summary.Span(from, to);
    if (std::isfinite(all.min) && std::isfinite(all.max) && all.min != 0 && all.max != 0) {
        f.extremes = all;
        return f;
    }
    auto scan = [&](int64_t a, int64_t b) {
        for (int64_t i = a; i < b; ++i) {
            float v = w.samples[i];
            if (std::isfinite(v)) {
                f.extremes.min = std::min(f.extremes.min, v);
                f.extremes.max = std::max(f.extremes.max, v);
            } else if (std::isinf(v)) {
                ++(v < 0 ? f.below : f.above);
            }
        }
    };
    constexpr int64_t kBucket = MinMaxPyramid::kBucket;
    int64_t first = (from + kBucket - 1) / kBucket, last = to / kBucket;  // whole buckets [first, last)
    if (first >= last) {
        scan(from, to);
        return f;
    }
    scan(from, first * kBucket);
    scan(last * kBucket, to);
    for (int64_t b = first; b < last; ++b) {
        Extremes e = w.summary.Bucket(b);
        if (std::isfinite(e.min) && std::isfinite(e.max)) {
            f.extremes.min = std::min(f.extremes.min, e.min);
            f.extremes.max = std::max(f.extremes.max, e.max);
        } else if (!e.Empty()) {
            scan(b * kBucket, (b + 1) * kBucket);
        }
    }
    return f;
}
