// SPDX-License-Identifier: GPL-3.0-or-later
// The code a converter of `steps` codes over [low, high) should take for a
// sample, worked out apart from the device library so that --verify does
// not check the library against itself: the nearest code in extended
// precision, clamped to the ends; a NaN sample takes the code of the
// range's zero. A sample at halfway between two codes, or within a hair of
// it, may take either: which is nearer is then a matter of how a tie is
// broken, or of rounding (the limits of a range such as ±0.1 V are not
// exact in binary), not of the converter.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct WantedCode {
    int64_t code = 0;
    int64_t other = 0;  // the neighbour that is as good, or code itself

    // How far a code that the board gave is from what was wanted.
    int64_t ErrorOf(int64_t seen) const { return std::min(std::llabs(seen - code), std::llabs(seen - other)); }
};

inline WantedCode WantedCodeOf(double low, double high, int64_t steps, double zero, double sample)
{
    long double v = std::isnan(sample) ? static_cast<long double>(zero) : static_cast<long double>(sample);
    long double x = (v - low) * static_cast<long double>(steps) / (static_cast<long double>(high) - low);
    auto clamp = [steps](long double c) {
        return static_cast<int64_t>(std::clamp(c, 0.0L, static_cast<long double>(steps - 1)));
    };
    if (std::isinf(x))
        return x > 0 ? WantedCode{steps - 1, steps - 1} : WantedCode{0, 0};
    long double below = std::floor(x);
    long double rest = x - below;
    constexpr long double kHair = 1e-6L;  // far above the rounding of a double, far below a code
    WantedCode wanted;
    wanted.code = clamp(rest >= 0.5L ? below + 1 : below);
    wanted.other = std::fabs(rest - 0.5L) < kHair ? clamp(rest >= 0.5L ? below : below + 1) : wanted.code;
    return wanted;
}
