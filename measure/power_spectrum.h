// SPDX-License-Identifier: GPL-3.0-or-later
// The one-sided power spectrum of real samples, by FFTW's real-to-complex
// transform, through a window of the caller's choice.
#pragma once

#include <cstddef>
#include <vector>

// None for coherently sampled data, whose tone falls in one bin; Hann and
// the four-term Blackman-Harris for data that is not, at the cost of a
// wider tone.
enum class SpectrumWindow { None, Hann, BlackmanHarris };

struct PowerSpectrum {
    // Bin k holds frequency k / N of the sampling rate, for k from 0 to N / 2.
    // Each bin's mean-square power: a sine of amplitude A gives A^2 / 2 over
    // the bins of its tone, and the bins add up to the samples' mean square
    // (through the window, weighed by its power).
    std::vector<double> power;
    // Each bin's amplitude as a sine's: a sine of amplitude A reads A at its
    // peak bin, whatever the window (the window's coherent gain taken out).
    std::vector<double> amplitude;
    // The bins on each side of a tone's peak that its window spreads it over.
    size_t toneHalfWidth = 0;
    size_t samples = 0;
};

// The samples' spectrum; at least two samples.
PowerSpectrum ComputePowerSpectrum(const std::vector<double> &samples, SpectrumWindow window);

// The window's coefficients for n samples.
std::vector<double> WindowCoefficients(SpectrumWindow window, size_t n);
