// SPDX-License-Identifier: GPL-3.0-or-later
// The four-parameter least-squares sine fit: amplitude, frequency, phase and
// offset of x[n] = A cos(w n + phase) + offset, by Gauss-Newton from a
// frequency near the right one.
#pragma once

#include <vector>

struct SineFit {
    double amplitude = 0;
    double cyclesPerSample = 0;  // w / 2 pi
    double phase = 0;            // radians, at sample 0
    double offset = 0;
    double residualRms = 0;  // of the samples about the fitted sine
    int iterations = 0;
    bool converged = false;
};

// Starts from `cyclesPerSample` (the spectrum's peak, say) and iterates
// until the frequency's step is below 1e-12 of a cycle over the samples.
SineFit FitSine(const std::vector<double> &samples, double cyclesPerSample);
