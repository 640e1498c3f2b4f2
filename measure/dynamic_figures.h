// SPDX-License-Identifier: GPL-3.0-or-later
// The dynamic figures of a sine's samples: SINAD, SNR, THD with its
// harmonics named, SFDR and ENOB from the power spectrum, and SINAD and
// ENOB again from a four-parameter sine fit, as a check of one on the other.
#pragma once

#include <cstddef>
#include <vector>

#include "power_spectrum.h"
#include "sine_fit.h"

struct DynamicOptions {
    double fullScaleAmplitude = 1;  // half the range's span: ENOB is referred to a sine of it
    int highestHarmonic = 6;        // THD takes harmonics 2 to this
    SpectrumWindow window = SpectrumWindow::None;
    size_t fundamentalBin = 0;  // 0: the largest bin but DC's
};

struct Harmonic {
    int order = 0;     // 2 for the second
    size_t bin = 0;    // where it falls once folded into the first Nyquist zone
    double dbc = 0;    // its power against the fundamental's
    bool own = false;  // false where it falls on DC, the fundamental or a lower harmonic, and is not counted
};

struct DynamicFigures {
    size_t fundamentalBin = 0;
    double amplitude = 0;  // of the fundamental, from its power
    double dbfs = 0;       // its amplitude against full scale
    double sinadDb = 0, snrDb = 0, thdDb = 0, sfdrDb = 0, enob = 0;
    size_t spurBin = 0;  // the largest bin but DC's and the fundamental's, which SFDR takes
    std::vector<Harmonic> harmonics;
    SineFit fit;
    double fitSinadDb = 0, fitEnob = 0;
    PowerSpectrum spectrum;
};

// At least eight samples; throws std::invalid_argument otherwise.
DynamicFigures ComputeDynamicFigures(const std::vector<double> &samples, const DynamicOptions &options);

// ENOB from a SINAD of a sine of that amplitude, referred to full scale.
double EnobOf(double sinadDb, double amplitude, double fullScaleAmplitude);
