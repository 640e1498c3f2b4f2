// SPDX-License-Identifier: GPL-3.0-or-later
// What an oscilloscope's measurements say of a stretch of samples: peak to
// peak, RMS and mean, and the period of a periodic signal, found from the
// times at which it rises through its mean.
#pragma once

#include <cstdint>

struct SpanMeasures {
    int64_t samples = 0;           // finite ones taken
    double peakToPeak, rms, mean;  // NaN for no sample
    double periodSamples;          // NaN when fewer than two rises through the mean were seen
};

// Of samples [from, to); infinities and NaN take no part. A rise counts when
// the signal goes from below the mean by a tenth of its half peak to peak to
// as far above it; its time is where it crossed the mean, between the two
// samples there, so that a period comes out to a fraction of a sample.
SpanMeasures MeasureSpan(const float *samples, int64_t from, int64_t to);
