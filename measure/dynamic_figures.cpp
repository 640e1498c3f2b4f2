// SPDX-License-Identifier: GPL-3.0-or-later
#include "dynamic_figures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

double Db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

// The bin that harmonic frequency `bin` folds to in the first Nyquist zone.
size_t Fold(size_t bin, size_t n)
{
    bin %= n;
    return bin > n / 2 ? n - bin : bin;
}

// Marks the bins of a tone at `center` as taken, and returns their power
// that was not taken yet.
double TakeTone(const PowerSpectrum &s, size_t center, std::vector<bool> &taken)
{
    size_t from = center > s.toneHalfWidth ? center - s.toneHalfWidth : 0;
    size_t to = std::min(center + s.toneHalfWidth, s.power.size() - 1);
    double sum = 0;
    for (size_t k = from; k <= to; ++k)
        if (!taken[k]) {
            sum += s.power[k];
            taken[k] = true;
        }
    return sum;
}

}  // namespace

double EnobOf(double sinadDb, double amplitude, double fullScaleAmplitude)
{
    return (sinadDb - 1.76 + 20.0 * std::log10(fullScaleAmplitude / amplitude)) / 6.02;
}

DynamicFigures ComputeDynamicFigures(const std::vector<double> &samples, const DynamicOptions &options)
{
    if (samples.size() < 8)
        throw std::invalid_argument("the dynamic figures need eight samples at least");
    DynamicFigures f;
    f.spectrum = ComputePowerSpectrum(samples, options.window);
    const PowerSpectrum &s = f.spectrum;
    const size_t n = samples.size(), bins = s.power.size(), hw = s.toneHalfWidth;
    if (bins <= hw + 1)
        throw std::invalid_argument("too few samples for the window's tone");

    std::vector<bool> taken(bins, false);
    TakeTone(s, 0, taken);  // DC: neither signal nor noise
    f.fundamentalBin = options.fundamentalBin;
    if (!f.fundamentalBin || f.fundamentalBin >= bins) {
        f.fundamentalBin = hw + 1;
        for (size_t k = hw + 1; k < bins; ++k)
            if (s.power[k] > s.power[f.fundamentalBin])
                f.fundamentalBin = k;
    }
    double fundamental = TakeTone(s, f.fundamentalBin, taken);
    f.amplitude = std::sqrt(2.0 * fundamental);
    f.dbfs = 20.0 * std::log10(f.amplitude / options.fullScaleAmplitude);

    double harmonics = 0;
    for (int h = 2; h <= options.highestHarmonic; ++h) {
        Harmonic harmonic;
        harmonic.order = h;
        harmonic.bin = Fold(static_cast<size_t>(h) * f.fundamentalBin, n);
        harmonic.own = !taken[harmonic.bin];
        double power = harmonic.own ? TakeTone(s, harmonic.bin, taken) : 0.0;
        harmonic.dbc = Db(power / fundamental);
        harmonics += power;
        f.harmonics.push_back(harmonic);
    }

    // Summed bin by bin rather than taken from the total, which the
    // fundamental outweighs by up to 10^10.
    double noise = 0;
    for (size_t k = 0; k < bins; ++k)
        if (!taken[k])
            noise += s.power[k];
    double notSignal = noise + harmonics;
    f.sinadDb = Db(fundamental / notSignal);
    f.snrDb = Db(fundamental / noise);
    f.thdDb = Db(harmonics / fundamental);
    f.enob = EnobOf(f.sinadDb, f.amplitude, options.fullScaleAmplitude);

    // SFDR: the fundamental's peak bin against the largest bin outside DC's
    // and the fundamental's, the spur's own peak.
    std::vector<bool> tone(bins, false);
    TakeTone(s, 0, tone);
    TakeTone(s, f.fundamentalBin, tone);
    double peak = 0;
    for (size_t k = 1; k < bins; ++k)
        if (tone[k] && k + hw >= f.fundamentalBin)
            peak = std::max(peak, s.power[k]);
    f.spurBin = 0;
    double spur = 0;
    for (size_t k = 0; k < bins; ++k)
        if (!tone[k] && s.power[k] > spur) {
            spur = s.power[k];
            f.spurBin = k;
        }
    f.sfdrDb = Db(peak / spur);

    f.fit = FitSine(samples, static_cast<double>(f.fundamentalBin) / static_cast<double>(n));
    f.fitSinadDb = Db(f.fit.amplitude * f.fit.amplitude / 2.0 / (f.fit.residualRms * f.fit.residualRms));
    f.fitEnob = EnobOf(f.fitSinadDb, f.fit.amplitude, options.fullScaleAmplitude);
    return f;
}
