// SPDX-License-Identifier: GPL-3.0-or-later
#include "span_spectrum.h"

#include <algorithm>
#include <cmath>

// Checks a span's length and samples, has ComputeDynamicFigures transform it, then restates each
// bin's amplitude in decibels against full scale. A refused span comes back with valid false and
// no bins.
SpanSpectrum SpectrumOfSpan(
    const float *samples, int64_t begin, int64_t end, double fullScaleAmplitude, SpectrumWindow window)
{
    SpanSpectrum s;
    int64_t n = end - begin;
    if (!samples || n < kLeastSpectrumSamples || n > kMostSpectrumSamples)
        return s;
    std::vector<double> x(samples + begin, samples + end);
    // One NaN or infinity would spread to every bin, so it refuses the whole span.
    if (!std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); }))
        return s;
    DynamicOptions options;
    options.fullScaleAmplitude = fullScaleAmplitude;
    options.window = window;
    s.figures = ComputeDynamicFigures(x, options);
    s.valid = s.figures.amplitude > 0;
    s.dbfs.reserve(s.figures.spectrum.amplitude.size());
    // The floor keeps log10 finite for an empty bin. With full scale 5, an amplitude of 0.5 gives
    // -20.
    for (double a : s.figures.spectrum.amplitude)
        s.dbfs.push_back(20 * std::log10(std::max(a, 1e-300) / fullScaleAmplitude));
    return s;
}
