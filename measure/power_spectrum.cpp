// SPDX-License-Identifier: GPL-3.0-or-later
#include "power_spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace {

// FFTW's planner is not reentrant; its plans, once made, are.
std::mutex gPlanner;

struct FftwFree {
    void operator()(void *p) const { fftw_free(p); }
};

size_t HalfWidthOf(SpectrumWindow window)
{
    switch (window) {
    case SpectrumWindow::None: return 0;
    case SpectrumWindow::Hann: return 3;            // main lobe of +-2 bins, and one for a tone between bins
    case SpectrumWindow::BlackmanHarris: return 5;  // main lobe of +-4 bins, and one
    }
    return 0;
}

}  // namespace

std::vector<double> WindowCoefficients(SpectrumWindow window, size_t n)
{
    std::vector<double> w(n, 1.0);
    const double step = 2 * std::numbers::pi / static_cast<double>(n);  // periodic: the DFT's own period
    for (size_t i = 0; i < n && window != SpectrumWindow::None; ++i) {
        double x = step * static_cast<double>(i);
        if (window == SpectrumWindow::Hann)
            w[i] = 0.5 - 0.5 * std::cos(x);
        else
            w[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

PowerSpectrum ComputePowerSpectrum(const std::vector<double> &samples, SpectrumWindow window)
{
    const size_t n = samples.size();
    if (n < 2)
        throw std::invalid_argument("a spectrum needs two samples at least");
    std::vector<double> w = WindowCoefficients(window, n);
    std::unique_ptr<double, FftwFree> in(static_cast<double *>(fftw_malloc(sizeof(double) * n)));
    std::unique_ptr<fftw_complex, FftwFree> out(
        static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1))));
    if (!in || !out)
        throw std::bad_alloc();
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> hold(gPlanner);
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.get(), out.get(), FFTW_ESTIMATE);
    }
    if (!plan)
        throw std::bad_alloc();
    double sumW = 0, sumW2 = 0;
    for (size_t i = 0; i < n; ++i) {
        in.get()[i] = samples[i] * w[i];
        sumW += w[i];
        sumW2 += w[i] * w[i];
    }
    fftw_execute(plan);
    {
        std::lock_guard<std::mutex> hold(gPlanner);
        fftw_destroy_plan(plan);
    }

    PowerSpectrum s;
    s.samples = n;
    s.toneHalfWidth = HalfWidthOf(window);
    const size_t bins = n / 2 + 1;
    s.power.resize(bins);
    s.amplitude.resize(bins);
    for (size_t k = 0; k < bins; ++k) {
        const fftw_complex &x = out.get()[k];
        double magnitude2 = x[0] * x[0] + x[1] * x[1];
        // The bins of the second half fold onto the first: all but DC and,
        // for an even count, the Nyquist bin count twice.
        bool single = k == 0 || (n % 2 == 0 && k == n / 2);
        double fold = single ? 1.0 : 2.0;
        // Parseval: the sum of |X|^2 over all N bins is N times the sum of squares.
        s.power[k] = fold * magnitude2 / (static_cast<double>(n) * sumW2);
        s.amplitude[k] = fold * std::sqrt(magnitude2) / sumW;
    }
    return s;
}
