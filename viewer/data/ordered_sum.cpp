// SPDX-License-Identifier: GPL-3.0-or-later
#include "ordered_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

double Plain(double sum, const float *values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}

#if defined(__SSE2__)
constexpr int kBlock = 64;

// 2 to the power e, for e within the normal doubles.
double PowerOfTwo(int e)
{
    return std::bit_cast<double>(uint64_t(e + 1023) << 52);
}

// Whether sum + block, added one by one, rounds nowhere, given the block's
// largest and least nonzero magnitude and its sum taken in any order. Every
// nonzero float is a whole multiple of 2^(its exponent - 23), every nonzero
// double of its lowest bit set: the least of these steps for the block and
// the sum is one they all are multiples of. Every sum along the block is then
// a multiple of it too, and fits a double's 53 bits while it stays below 2^53
// of them. The bound rounds in one addition, by half a step of its own at
// most: below a power of two, it is a whole step of its own below it.
bool NoneRounds(double sum, float largest, float least, double blockSum)
{
    if (!std::isfinite(blockSum))
        return false;  // infinities and NaN: added one by one, as they propagate
    double step = INFINITY;
    if (least != INFINITY) {
        int exponent = int(std::bit_cast<uint32_t>(least) >> 23);
        if (exponent == 0)
            return false;  // a subnormal float
        step = PowerOfTwo(exponent - 127 - 23);
    }
    if (sum != 0) {
        uint64_t bits = std::bit_cast<uint64_t>(sum);
        int exponent = int((bits >> 52) & 0x7ff);
        if (exponent == 0x7ff || exponent < 53)
            return false;  // an infinite or NaN sum, or one too small for the step to be a normal double
        // Its lowest bit set rather than its last: a sum of floats seldom uses all of a double's.
        int unused = std::countr_zero((bits & 0xfffffffffffffULL) | (1ULL << 52));
        step = std::min(step, PowerOfTwo(exponent - 1023 - 52 + unused));
    }
    if (step == INFINITY)
        return false;  // zeros alone: their signs are left to the additions one by one
    return std::fabs(sum) + double(kBlock) * double(largest) < step * 0x1p53;
}
#endif

}  // namespace

void SumBlocks(const float *values, int64_t count, std::vector<SampleBlock> &blocks)
{
    blocks.clear();
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(INFINITY), zero = _mm_setzero_ps();
    blocks.reserve(size_t(count / kBlock));
    for (int64_t i = 0; i + kBlock <= count; i += kBlock) {
        const float *block = values + i;
        __m128 largest = zero, least = infinity;
        // From -0, so that a block of -0 alone sums to -0, as the additions one by one leave it.
        __m128d low = _mm_set1_pd(-0.0), high = low;
        for (int k = 0; k < kBlock; k += 4) {
            __m128 v = _mm_loadu_ps(block + k);
            __m128 size = _mm_and_ps(v, magnitude);
            largest = _mm_max_ps(size, largest);
            __m128 nonzero = _mm_cmpneq_ps(size, zero);
            least = _mm_min_ps(_mm_or_ps(_mm_and_ps(nonzero, size), _mm_andnot_ps(nonzero, infinity)), least);
            low = _mm_add_pd(low, _mm_cvtps_pd(v));
            high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
        }
        // No NaN reaches these: maxps and minps keep their second operand then.
        alignas(16) float largests[4], leasts[4];
        alignas(16) double sums[2];
        _mm_store_ps(largests, largest);
        _mm_store_ps(leasts, least);
        _mm_store_pd(sums, _mm_add_pd(low, high));
        blocks.push_back(
            {sums[0] + sums[1], std::max(std::max(largests[0], largests[1]), std::max(largests[2], largests[3])),
                std::min(std::min(leasts[0], leasts[1]), std::min(leasts[2], leasts[3]))});
    }
#else
    (void)values;
    (void)count;
#endif
}

double AddInOrder(double sum, const float *values, int64_t count, const std::vector<SampleBlock> &blocks)
{
    int64_t i = 0;
#if defined(__SSE2__)
    for (const SampleBlock &b : blocks) {
        if (NoneRounds(sum, b.largest, b.least, b.sum))
            sum += b.sum;
        else
            sum = Plain(sum, values + i, kBlock);
        i += kBlock;
    }
#else
    (void)blocks;
#endif
    return Plain(sum, values + i, count - i);
}
