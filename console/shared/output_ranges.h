// SPDX-License-Identifier: GPL-3.0-or-later
// The output ranges offered in the range list, in list order, with the
// device library's code for each.
#pragma once

struct OutputRange {
    const char *label;
    int code;
};

constexpr int kOutputRangeCount = 31;
extern const OutputRange kOutputRanges[kOutputRangeCount];
