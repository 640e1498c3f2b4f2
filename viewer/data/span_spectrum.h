// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum of the samples in view and their dynamic figures (SNR,
// SINAD, THD, SFDR, ENOB), by the measure library that tandrel-measure uses,
// so that the same samples give the same numbers in both.
#pragma once

#include <cstdint>
#include <vector>

#include "dynamic_figures.h"

// A span longer than this is not transformed, so that the view stays quick.
constexpr int64_t kMostSpectrumSamples = int64_t(1) << 22;
constexpr int64_t kLeastSpectrumSamples = 64;

struct SpanSpectrum {
    bool valid = false;  // the span had a number of samples the spectrum takes, and a tone
    DynamicFigures figures;
    std::vector<double> dbfs;  // each bin's amplitude against full scale, from bin 0
};

// Samples [begin, end) through the window, against a full-scale sine of
// that amplitude (half the range's span).
SpanSpectrum SpectrumOfSpan(
    const float *samples, int64_t begin, int64_t end, double fullScaleAmplitude, SpectrumWindow window);
