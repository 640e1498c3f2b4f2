// SPDX-License-Identifier: GPL-3.0-or-later
#include "sine_fit.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr int kMostIterations = 30;

// Solves the m x m normal equations a x = b (a symmetric, positive) in
// place by Gaussian elimination with partial pivoting; false if singular.
template <size_t M>
bool Solve(std::array<std::array<long double, M>, M> &a, std::array<long double, M> &b)
{
    for (size_t col = 0; col < M; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < M; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (a[pivot][col] == 0)
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (size_t r = col + 1; r < M; ++r) {
            long double f = a[r][col] / a[col][col];
            for (size_t c = col; c < M; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    for (size_t col = M; col-- > 0;) {
        for (size_t c = col + 1; c < M; ++c)
            b[col] -= a[col][c] * b[c];
        b[col] /= a[col][col];
    }
    return true;
}

// The least squares of the samples against the given columns (of t, from
// the sample's time about the middle).
template <size_t M, typename Columns>
bool LeastSquares(const std::vector<double> &x, double middle, Columns columns, std::array<long double, M> &solution)
{
    std::array<std::array<long double, M>, M> a{};
    std::array<long double, M> b{};
    for (size_t n = 0; n < x.size(); ++n) {
        std::array<double, M> row = columns(static_cast<double>(n) - middle);
        for (size_t i = 0; i < M; ++i) {
            for (size_t j = i; j < M; ++j)
                a[i][j] += static_cast<long double>(row[i]) * row[j];
            b[i] += static_cast<long double>(row[i]) * x[n];
        }
    }
    for (size_t i = 0; i < M; ++i)
        for (size_t j = 0; j < i; ++j)
            a[i][j] = a[j][i];
    solution = b;
    return Solve(a, solution);
}

}  // namespace

SineFit FitSine(const std::vector<double> &samples, double cyclesPerSample)
{
    if (samples.size() < 4)
        throw std::invalid_argument("a sine fit needs four samples at least");
    // Time about the middle sample keeps the frequency's column small.
    const double middle = static_cast<double>(samples.size() - 1) / 2.0;
    double w = 2 * std::numbers::pi * cyclesPerSample;
    SineFit fit;
    // The three-parameter fit at the starting frequency.
    std::array<long double, 3> abc{};
    if (!LeastSquares<3>(
            samples, middle,
            [w](double t) {
                return std::array<double, 3>{std::cos(w * t), std::sin(w * t), 1.0};
            },
            abc))
        return fit;
    double a = static_cast<double>(abc[0]), b = static_cast<double>(abc[1]), c = static_cast<double>(abc[2]);
    const double tolerance = 1e-12 * 2 * std::numbers::pi / static_cast<double>(samples.size());
    for (fit.iterations = 1; fit.iterations <= kMostIterations; ++fit.iterations) {
        std::array<long double, 4> step{};
        auto columns = [w, a, b](double t) {
            double cw = std::cos(w * t), sw = std::sin(w * t);
            return std::array<double, 4>{cw, sw, 1.0, t * (-a * sw + b * cw)};
        };
        if (!LeastSquares<4>(samples, middle, columns, step))
            return fit;
        // The columns' a, b, c are the new values; the fourth the frequency's step.
        a = static_cast<double>(step[0]);
        b = static_cast<double>(step[1]);
        c = static_cast<double>(step[2]);
        double dw = static_cast<double>(step[3]);
        w += dw;
        if (std::fabs(dw) < tolerance) {
            fit.converged = true;
            break;
        }
    }
    fit.amplitude = std::hypot(a, b);
    fit.cyclesPerSample = w / (2 * std::numbers::pi);
    // a cos(w t) + b sin(w t) = A cos(w t + phase), phase = atan2(-b, a); at n = 0, t = -middle.
    fit.phase = std::remainder(std::atan2(-b, a) - w * middle, 2 * std::numbers::pi);
    fit.offset = c;
    long double sum = 0;
    for (size_t n = 0; n < samples.size(); ++n) {
        double t = static_cast<double>(n) - middle;
        double r = samples[n] - (a * std::cos(w * t) + b * std::sin(w * t) + c);
        sum += static_cast<long double>(r) * r;
    }
    fit.residualRms = std::sqrt(static_cast<double>(sum / static_cast<long double>(samples.size())));
    return fit;
}
