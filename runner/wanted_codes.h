// SPDX-License-Identifier: GPL-3.0-or-later
// The code a converter of `steps` codes over [low, high) should take for a
// sample, worked out apart from the device library so that --verify does
// not check the library against itself: the nearest code in extended
// precision, a tie going to the even code, clamped to the ends; a NaN
// sample takes the code of the range's zero.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t WantedCode(double low, double high, int64_t steps, double zero, float sample)
{
    long double v = std::isnan(sample) ? static_cast<long double>(zero) : static_cast<long double>(sample);
    long double x = (v - low) * static_cast<long double>(steps) / (static_cast<long double>(high) - low);
    if (!(x > 0))
        return 0;
    if (x >= steps - 1)
        return steps - 1;
    long double below = std::floor(x);
    long double rest = x - below;
    int64_t code = static_cast<int64_t>(below);
    if (rest > 0.5L || (rest == 0.5L && (code % 2) == 1))
        ++code;
    return code;
}
