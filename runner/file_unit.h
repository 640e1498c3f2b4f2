// SPDX-License-Identifier: GPL-3.0-or-later
// What the lines of a text file say beside the float32 values that the
// console's reader takes from them (line_value.h): the unit a line gives its
// number in (a run of letters after it, such as V, mV or mA), so that a file
// in another unit than the range's own is refused rather than played as if it
// were in the range's unit; and the samples whose value as written takes
// another code than its float32 does.
#pragma once

#include <cstdint>
#include <string>

struct Range;

struct TextLines {
    int64_t foreignLine = 0;  // the first line in another unit, from 1; 0 for none
    std::string foreignUnit;  // the unit it names
    int64_t narrowed = 0;     // lines whose exact number and its float32 take different codes
};

// Reads the text file at path line by line; a line with no unit is in the range's own.
TextLines ScanTextLines(const std::string &path, const std::string &unit, const Range &range);
