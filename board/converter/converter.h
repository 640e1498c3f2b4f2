// SPDX-License-Identifier: LGPL-2.1-or-later
// The D/A converter's ranges and 16-bit codes. Plain C++ with no state, so
// that programs that show what the board would produce can use it too.
#pragma once

#include <cstdint>

// One output range of the converter.
struct Range {
    int16_t code;
    double low, high;  // volts or milliamperes
    double zero;       // where a reset leaves the output
};

// The range with this library code, or null.
const Range *FindRange(int code);
// The code the converter takes for a sample: the nearest, clamped to the range.
uint16_t Quantise(const Range &range, float sample);
// The value a code produces.
double Produced(const Range &range, uint16_t code);
// Codes 100 and 101 are the current ranges; all others are in volts.
inline bool IsCurrent(const Range &range)
{
    return range.code == 100 || range.code == 101;
}
inline const char *UnitOf(const Range &range)
{
    return IsCurrent(range) ? "mA" : "V";
}
