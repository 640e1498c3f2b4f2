// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal_plan.h"

#include <algorithm>
#include <cmath>

#include "qandex.h"

namespace {

// Turns a shape and a frequency into the samples of one period and the clock that plays them. The
// number of points is settled first, the clock follows from it, and the values are computed last.
constexpr double kPreferredClockUs = 10;  // the simulated board's output thread keeps up easily
constexpr double kMostPoints = 1000;
constexpr double kPi = 3.14159265358979323846;

double LeastPoints(Shape shape)
{
    return shape == Shape::Square ? 2 : 4;
}

}  // namespace

bool PlanShape(Shape shape, double frequency, SignalPlan &plan)
{
    plan = {};
    if (shape == Shape::Dc) {
        plan.values = {0.0};
        plan.clockUs = 1000;
        return true;
    }
    // Written as a negation so that NaN is refused too.
    if (!(frequency > 0) || !std::isfinite(frequency))
        return false;
    const double periodUs = 1e6 / frequency;
    // At 1 kHz the period is 1000 us, which gives 100 points at 10 us.
    double n = std::min(kMostPoints, std::floor(periodUs / kPreferredClockUs));
    if (n < LeastPoints(shape))
        n = std::floor(periodUs / QAN_AO_CLOCK_MIN_US);
    n = std::max(n, std::ceil(periodUs / QAN_AO_CLOCK_MAX_US));  // a slow period wants more points
    if (n < LeastPoints(shape) || n > QAN_AO_MEMORY_SAMPLES)
        return false;
    plan.clockUs = static_cast<float>(periodUs / n);
    if (plan.clockUs < QAN_AO_CLOCK_MIN_US || plan.clockUs > QAN_AO_CLOCK_MAX_US)
        return false;
    const auto points = static_cast<size_t>(n);
    plan.values.resize(points);
    for (size_t k = 0; k < points; ++k) {
        switch (shape) {
        case Shape::Sine: plan.values[k] = std::sin(2 * kPi * static_cast<double>(k) / n); break;
        case Shape::Square: plan.values[k] = 2 * k < points ? 1.0 : -1.0; break;
        // Dividing by n - 1 puts the last sample at exactly 1. The least of four points keeps the
        // divisor above zero.
        case Shape::Ramp: plan.values[k] = -1 + 2 * static_cast<double>(k) / (n - 1); break;
        default: break;
        }
    }
    // Worked back from the clock after its rounding to float, so it is the frequency really
    // played.
    plan.frequency = 1e6 / (n * static_cast<double>(plan.clockUs));
    return true;
}
