// SPDX-License-Identifier: GPL-3.0-or-later
// How many samples lie outside a range, four at a time where the processor
// can: a sample counts when it is below the range's low end or above its
// high end, as a double, and a NaN never counts.
#pragma once

#include <cstdint>

#include "converter.h"

class OutsideCount {
public:
    explicit OutsideCount(const Range &range);
    int64_t Count(const float *samples, int64_t count) const;

private:
    double m_low, m_high;
    // The floats that a float sample is compared with to the same effect:
    // the least float not below low, the greatest not above high.
    float m_lowFloat, m_highFloat;
};
