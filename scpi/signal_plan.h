// SPDX-License-Identifier: GPL-3.0-or-later
// The samples of one period of a standard shape, and the board's clock that
// plays them at the frequency asked: as many samples a period as fit at a
// clock of 10 us or slower (at most 1000), more only for very low
// frequencies, fewer down to the shape's least at a clock of 1 us or slower.
#pragma once

#include <vector>

enum class Shape { Sine, Square, Ramp, Dc, Arb };

struct SignalPlan {
    std::vector<double> values;  // the shape's values v, from -1 to 1
    float clockUs = 0;
    double frequency = 0;  // what the board's clock gives, which may differ from what was asked
};

// False if the board's clock cannot play the frequency.
bool PlanShape(Shape shape, double frequency, SignalPlan &plan);
// What the output produces of v: offset + v x amplitude / 2, as bench generators do.
inline double OutputValue(double v, double amplitude, double offset)
{
    return offset + v * amplitude / 2;
}
