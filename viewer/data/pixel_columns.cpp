// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixel_columns.h"

#include <algorithm>
#include <cmath>

#include "finite_extremes.h"
#include "waveform.h"

void FillPixelColumns(const Waveform &w, int pixels, double firstIndex, double perPixel, std::vector<PixelColumn> &out)
{
    out.clear();
    auto firstAt = [&](int p) {
        double i = std::ceil(firstIndex + perPixel * p);
        return static_cast<int64_t>(std::clamp(i, 0.0, double(w.count)));
    };
    int64_t next = firstAt(0);
    for (int p = 0; p < pixels; ++p) {
        int64_t first = next;
        next = firstAt(p + 1);
        Extremes e;
        if (first < next) {
            e = w.summary.Span(first, next);
        } else if (first > 0 && first < w.count) {
            float held = w.samples[first - 1];
            e = {held, held};
            first -= 1;
        } else {
            continue;
        }
        if (!std::isfinite(e.min) || !std::isfinite(e.max))
            e = FiniteExtremesOf(w, first, std::max(next, first + 1)).extremes;  // marked at the edge instead
        if (e.Empty())
            continue;  // no finite sample
        if (!out.empty() && out.back().pixel + 1 == p) {
            // Columns that do not overlap are joined by the nearer one's edge: the least
            // that draws no gap.
            PixelColumn &before = out.back();
            if (e.min > before.extremes.max)
                e.min = before.extremes.max;
            else if (e.max < before.extremes.min)
                e.max = before.extremes.min;
            // Alternately the bottom and the top of where they overlap, so that a column is
            // often entered at one of its extremes and left at the other: two points drawn
            // rather than four.
            before.join = p % 2 ? std::max(before.extremes.min, e.min) : std::min(before.extremes.max, e.max);
        }
        out.push_back({p, e, e.max});
    }
}
