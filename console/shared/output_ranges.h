// SPDX-License-Identifier: GPL-3.0-or-later
// The output ranges offered in the range list, in list order, with the
// device library's code for each.
#pragma once

#include <string>
#include <string_view>

struct OutputRange {
    const char *label;
    int code;
};

constexpr int kOutputRangeCount = 31;
extern const OutputRange kOutputRanges[kOutputRangeCount];

// The list entry that text names, or -1: a code exactly as the list gives it
// (`1`, `101`: decimal, with no sign or leading zero), or a label with case
// and spaces not counting (`-5 - +5V`, `-5-+5v`). Every program's --range
// goes by this rule.
int FindOutputRange(std::string_view text);

// The list as --list-ranges prints it: a line an entry, its code, a tab, its label.
std::string OutputRangeList();
