// SPDX-License-Identifier: GPL-3.0-or-later
// The extremes of a stretch of samples leaving out infinities, and how many
// infinities there are: the plot's value axis and trace are the finite
// samples', and the infinite ones are marked at its edge.
#pragma once

#include <cstdint>

#include "min_max_pyramid.h"

struct Waveform;

struct FiniteExtremes {
    Extremes extremes;             // of the finite samples; empty when there are none
    int64_t below = 0, above = 0;  // samples of -inf and of +inf
};

// Of samples [from, to). Whole buckets whose extremes are finite are taken
// from the summary, so that a stretch with few infinities costs a sixty-fourth
// of a scan.
FiniteExtremes FiniteExtremesOf(const Waveform &w, int64_t from, int64_t to);
