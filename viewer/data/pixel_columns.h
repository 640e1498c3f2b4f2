// SPDX-License-Identifier: GPL-3.0-or-later
// What each pixel column of a plot shows of a waveform: the extremes of the
// samples whose time falls in it, and the value it shares with the column to
// its right, so that a trace drawn from them has no gap between columns and
// no column drawn beyond its own samples where its neighbours overlap it.
#pragma once

#include <cstdint>
#include <vector>

#include "min_max_pyramid.h"

struct Waveform;

struct PixelColumn {
    int pixel;          // from the plot's left edge
    Extremes extremes;  // of its samples, stretched to meet the column before where they do not
    float join;         // a value within its extremes and those of the column to its right
};

// Pixel p shows the samples i with firstIndex + p perPixel <= i < firstIndex
// + (p + 1) perPixel. A pixel that no sample falls in shows the sample held
// across it; one before the first sample or after the last, nothing.
// Infinities take no part, and a column of them alone is left out.
void FillPixelColumns(const Waveform &w, int pixels, double firstIndex, double perPixel, std::vector<PixelColumn> &out);
