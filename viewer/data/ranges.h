// SPDX-License-Identifier: GPL-3.0-or-later
// The console's output ranges, as the viewer offers them: the list's labels
// and codes, with the converter's limits for each.
#pragma once

#include "converter.h"
#include "output_ranges.h"

// The converter's range for entry i of the console's list.
inline const Range &RangeAt(int i)
{
    return *FindRange(kOutputRanges[i].code);
}

// The list entry whose library code this is, or -1.
inline int RangeIndexOfCode(int code)
{
    for (int i = 0; i < kOutputRangeCount; ++i)
        if (kOutputRanges[i].code == code)
            return i;
    return -1;
}
