// SPDX-License-Identifier: LGPL-2.1-or-later
// The D/A converter: ranges, codes and the values they produce.
#include <cmath>

#include "converter.h"

namespace {

// The last column is 0 wherever the range holds 0, else the lower end, as in 101 and 150.
const Range kRanges[] = {
    {0, -10, 10, 0},
    {1, -5, 5, 0},
    {2, -2.5, 2.5, 0},
    {3, -1.25, 1.25, 0},
    {4, -1, 1, 0},
    {5, -0.625, 0.625, 0},
    {6, -0.5, 0.5, 0},
    {7, -0.3125, 0.3125, 0},
    {8, -0.25, 0.25, 0},
    {9, -0.125, 0.125, 0},
    {10, -0.1, 0.1, 0},
    {11, -0.05, 0.05, 0},
    {12, -0.025, 0.025, 0},
    {13, -0.0125, 0.0125, 0},
    {14, -0.01, 0.01, 0},
    {50, 0, 10, 0},
    {51, 0, 5, 0},
    {52, 0, 4.095, 0},
    {53, 0, 2.5, 0},
    {54, 0, 1.25, 0},
    {55, 0, 1, 0},
    {56, 0, 0.5, 0},
    {57, 0, 0.25, 0},
    {58, 0, 0.1, 0},
    {59, 0, 0.05, 0},
    {60, 0, 0.025, 0},
    {61, 0, 0.0125, 0},
    {62, 0, 0.01, 0},
    {100, 0, 20, 0},
    {101, 4, 20, 4},
    {150, 1, 5, 1},
};

// Dividing by 65536 rather than 65535 makes a bipolar zero exact: in range 0, code 32768 gives -10
// + 10 = 0.
constexpr double kSteps = 65536.0;

}  // namespace

// The codes have gaps, so they are searched for, not used as an index; the pointer stays valid for
// the program's life.
const Range *FindRange(int code)
{
    for (const Range &r : kRanges)
        if (r.code == code)
            return &r;
    return nullptr;
}

uint16_t Quantise(const Range &range, float sample)
{
    double v = std::isnan(sample) ? range.zero : static_cast<double>(sample);
    double step = (range.high - range.low) / kSteps;
    double code = std::nearbyint((v - range.low) / step);
    // Samples below the range, negative infinity included, end here, before the cast that could
    // not hold them.
    if (!(code > 0))
        return 0;
    // A sample at the upper end reaches this too: 10 V in range 0 comes to 65536, one past the
    // last code.
    if (code > kSteps - 1)
        return static_cast<uint16_t>(kSteps - 1);
    return static_cast<uint16_t>(code);
}

double Produced(const Range &range, uint16_t code)
{
    return range.low + code * ((range.high - range.low) / kSteps);
}
