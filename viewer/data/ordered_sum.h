// SPDX-License-Identifier: GPL-3.0-or-later
// A sum of samples in their order, one after the other, bit for bit as the
// plain loop gives it, in two steps. First, on any thread, each block of 64
// samples is summed up while it is in that thread's cache: its sum in any
// order, and the largest and least of its magnitudes. Then, in order, a
// block whose samples and the sum so far are all whole multiples of one
// power of two, with no sum along the block beyond 2^53 of it, is added at
// once: none of its additions one by one would round. Other blocks are added
// one sample after the other. The second step then reads a sixteenth of the
// samples' bytes, rather than every sample from the other threads' caches.
#pragma once

#include <cstdint>
#include <vector>

struct SampleBlock {
    double sum;            // in any order
    float largest, least;  // magnitudes: the largest, and the least but zero (infinity for zeros alone)
};

// The blocks of values[0, count), whole ones only.
void SumBlocks(const float *values, int64_t count, std::vector<SampleBlock> &blocks);

// sum + values[0] + values[1] + ... + values[count - 1], each addition in
// double and rounded in turn, with the blocks that SumBlocks gave for them.
double AddInOrder(double sum, const float *values, int64_t count, const std::vector<SampleBlock> &blocks);
