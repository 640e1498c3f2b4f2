// SPDX-License-Identifier: GPL-3.0-or-later
#include "range_choice.h"

#include <algorithm>

#include "converter.h"
#include "output_ranges.h"

// Chooses output ranges by the voltages they span, leaving out current ranges and codes that
// FindRange() does not know. An empty list means that no single range holds the signal.
bool IsVoltageRange(int code)
{
    const Range *r = FindRange(code);
    return r && !IsCurrent(*r);
}

std::vector<int> RangesHolding(double low, double high)
{
    std::vector<const Range *> holding;
    for (const OutputRange &entry : kOutputRanges) {
        const Range *r = FindRange(entry.code);
        // Both limits are inclusive: a signal reaching exactly the range's end still fits.
        if (r && !IsCurrent(*r) && r->low <= low && high <= r->high)
            holding.push_back(r);
    }
    std::stable_sort(holding.begin(), holding.end(),
        [](const Range *a, const Range *b) { return a->high - a->low < b->high - b->low; });
    std::vector<int> codes;
    codes.reserve(holding.size());
    for (const Range *r : holding)
        codes.push_back(r->code);
    return codes;
}
