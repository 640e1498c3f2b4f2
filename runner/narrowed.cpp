// SPDX-License-Identifier: GPL-3.0-or-later
#include "narrowed.h"

#include "converter.h"
#include "wanted_codes.h"
#include "wide_values.h"

// The float32 of a value near a code's edge lands on the edge itself, as
// every edge of a range is a float32: the converter's code for the tie is
// then the one the float32 moves the sample to.
bool Narrowed(const Range &range, double exact, float taken)
{
    WantedCode wanted = WantedCodeOf(range.low, range.high, 65536, range.zero, exact);
    int64_t code = Quantise(range, taken);
    return code != wanted.code && code != wanted.other;
}

int64_t CountNarrowed(const std::string &path, const FormatData &data, const std::vector<size_t> &columns,
    const std::vector<const Range *> &ranges)
{
    int64_t narrowed = 0;
    ReadWideValues(path.c_str(), data.format, [&](int64_t row, size_t column, double value) {
        if (row >= data.count)
            return;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c] == column && Narrowed(*ranges[c], value, data.channels[column].samples[size_t(row)]))
                ++narrowed;
    });
    return narrowed;
}
