// SPDX-License-Identifier: GPL-3.0-or-later
#include "span_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Measures a span in two passes over its finite samples. The first gives mean, RMS and peak to
// peak; the second needs that mean and swing to time the rises. A span with no finite sample, or a
// flat one, returns before the second pass with its period still NaN.
SpanMeasures MeasureSpan(const float *samples, int64_t from, int64_t to)
{
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    SpanMeasures m;
    m.peakToPeak = m.rms = m.mean = m.periodSamples = kNone;
    double sum = 0, squares = 0;
    float low = INFINITY, high = -INFINITY;
    for (int64_t i = from; i < to; ++i) {
        float v = samples[i];
        if (!std::isfinite(v))
            continue;
        ++m.samples;
        sum += v;
        squares += double(v) * v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (!m.samples)
        return m;
    m.mean = sum / m.samples;
    m.rms = std::sqrt(squares / m.samples);
    m.peakToPeak = double(high) - low;
    if (!(m.peakToPeak > 0))
        return m;

    double band = m.peakToPeak / 20;  // a tenth of the half peak to peak
    bool armed = false;               // below the mean by the band since the last rise
    double crossing = 0, first = 0, last = 0;
    int64_t rises = 0;
    double before = kNone;  // the previous finite sample
    int64_t beforeAt = 0;
    for (int64_t i = from; i < to; ++i) {
        double v = samples[i];
        if (!std::isfinite(v))
            continue;
        if (v < m.mean - band)
            armed = true;
        // Interpolated between the finite samples either side: -1 at 4 and 3 at 5 about a mean of
        // 0 cross at 4.25. Since before <= mean < v, the divisor is never zero.
        if (!std::isnan(before) && before <= m.mean && v > m.mean)
            crossing = beforeAt + (m.mean - before) / (v - before) * double(i - beforeAt);
        // Tested after the crossing is updated, as one steep step can cross the mean and clear the
        // band together. Wobble inside the band counts no rise.
        if (armed && v > m.mean + band) {
            armed = false;
            if (rises++ == 0)
                first = crossing;
            last = crossing;
        }
        before = v;
        beforeAt = i;
    }
    // Rises at 4.25, 14.25 and 24.25 bound two periods: 20 / 2 = 10 samples.
    if (rises >= 2)
        m.periodSamples = (last - first) / double(rises - 1);
    return m;
}
