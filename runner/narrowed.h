// SPDX-License-Identifier: GPL-3.0-or-later
// The samples that the library's float32 moves to another code than the
// file's own value takes: the library takes float32 and --verify checks
// what it was given, so that a file of wider values (CSV's decimals, a
// float64 .npy or WAV) says how many of its samples its narrowing moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format_data.h"

struct Range;

// Whether taken, the float32 of exact, takes another code in the range
// from the converter than the nearest to exact (either, where exact is a tie).
bool Narrowed(const Range &range, double exact, float taken);

// Of the file's columns played (columns[c] on a channel of ranges[c]), the
// samples whose float32 in data quantises to another code than the value
// the file holds; 0 for a file whose values are float32 already.
int64_t CountNarrowed(const std::string &path, const FormatData &data, const std::vector<size_t> &columns,
    const std::vector<const Range *> &ranges);
