// SPDX-License-Identifier: GPL-3.0-or-later
#include "min_max_pyramid.h"

#include <algorithm>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr Extremes kNone = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

void Take(Extremes &e, float v)
{
    if (v < e.min)
        e.min = v;
    if (v > e.max)
        e.max = v;
}

void Take(Extremes &e, const Extremes &other)
{
    if (other.min < e.min)
        e.min = other.min;
    if (other.max > e.max)
        e.max = other.max;
}

// Sample by sample, as every bucket's extremes are defined.
Extremes ExtremesInOrder(const float *samples, int64_t count)
{
    Extremes e = kNone;
    for (int64_t i = 0; i < count; ++i)
        Take(e, samples[i]);
    return e;
}

// The first zero of a bucket whose minimum or maximum is a zero: the one that
// a pass in order keeps, since the other sign's zero is not less, nor more.
float FirstZero(const float *samples)
{
    for (int64_t i = 0;; ++i)
        if (samples[i] == 0)
            return samples[i];
}

// The extremes of a whole bucket, the same as ExtremesInOrder's, four
// samples a step on eight lanes: the bucket is most of the load's own work
// beside the parsing. A lane takes a sample as Take does (minps returns its
// second operand when either is NaN), so that a NaN never counts; values
// that compare equal but differ in their bits are only zeros, whose sign is
// then taken from the first zero, as in order.
Extremes ExtremesOfBucket(const float *samples)
{
#if defined(__SSE2__)
    __m128 low0 = _mm_set1_ps(kNone.min), low1 = low0;
    __m128 high0 = _mm_set1_ps(kNone.max), high1 = high0;
    for (int64_t i = 0; i < MinMaxPyramid::kBucket; i += 8) {
        __m128 a = _mm_loadu_ps(samples + i), b = _mm_loadu_ps(samples + i + 4);
        low0 = _mm_min_ps(a, low0);
        low1 = _mm_min_ps(b, low1);
        high0 = _mm_max_ps(a, high0);
        high1 = _mm_max_ps(b, high1);
    }
    alignas(16) float low[8], high[8];
    _mm_store_ps(low, low0);
    _mm_store_ps(low + 4, low1);
    _mm_store_ps(high, high0);
    _mm_store_ps(high + 4, high1);
    Extremes e = kNone;
    for (int k = 0; k < 8; ++k) {
        if (low[k] < e.min)
            e.min = low[k];
        if (high[k] > e.max)
            e.max = high[k];
    }
    if (e.min == 0)
        e.min = FirstZero(samples);
    if (e.max == 0)
        e.max = FirstZero(samples);
    return e;
#else
    return ExtremesInOrder(samples, MinMaxPyramid::kBucket);
#endif
}

}  // namespace

bool MinMaxPyramid::Build(const float *samples, int64_t count)
{
    if (!Reserve(samples, count))
        return false;
    AddSlice(0, count);
    return true;
}

bool MinMaxPyramid::Reserve(const float *samples, int64_t count)
{
    m_samples = samples;
    m_count = count;
    m_levels.clear();
    m_entries.reset();
    m_sliceStarts.clear();
    if (count == 0)
        return true;

    m_levels.push_back(0);
    int64_t size = (count + kBucket - 1) / kBucket;
    for (;;) {
        m_levels.push_back(m_levels.back() + size);
        if (size == 1)
            break;
        size = (size + 1) / 2;
    }
    m_entries.reset(new (std::nothrow) Extremes[m_levels.back()]);
    if (!m_entries) {
        m_levels.clear();
        return false;
    }
    return true;
}

Extremes MinMaxPyramid::BucketOfSamples(int64_t b) const
{
    const float *samples = m_samples + b * kBucket;
    int64_t end = std::min(m_count, (b + 1) * kBucket);
    if (end - b * kBucket < kBucket)
        return ExtremesInOrder(samples, end - b * kBucket);
    return ExtremesOfBucket(samples);
}

Extremes MinMaxPyramid::EntryOfPair(size_t level, int64_t j) const
{
    const Extremes *below = &m_entries[m_levels[level - 1]];
    Extremes e = below[2 * j];
    if (2 * j + 1 < m_levels[level] - m_levels[level - 1])
        Take(e, below[2 * j + 1]);
    return e;
}

// Every entry whose samples lie wholly in [begin, end): the buckets, then
// on each level the pairs both of whose halves are in; the array's end
// closes the last bucket and the last entry of each level. What a slice's
// edge cuts is left to Finish.
void MinMaxPyramid::AddSlice(int64_t begin, int64_t end)
{
    if (m_levels.empty())
        return;
    int64_t first = (begin + kBucket - 1) / kBucket;
    int64_t last = end == m_count ? m_levels[1] : end / kBucket;
    for (int64_t b = first; b < last; ++b)
        m_entries[b] = BucketOfSamples(b);
    for (size_t level = 1; level + 1 < m_levels.size() && first < last; ++level) {
        bool closes = last == m_levels[level] - m_levels[level - 1];
        first = (first + 1) / 2;
        last = closes ? m_levels[level + 1] - m_levels[level] : last / 2;
        for (int64_t j = first; j < last; ++j)
            m_entries[m_levels[level] + j] = EntryOfPair(level, j);
    }
}

void MinMaxPyramid::SliceStartsAt(int64_t begin)
{
    std::lock_guard<std::mutex> lock(m_sliceLock);
    if (begin > 0)
        m_sliceStarts.push_back(begin);
}

// The entries that a slice's start cuts, or has on its either side, on every
// level from the bottom up: all that AddSlice could not take whole.
void MinMaxPyramid::Finish()
{
    if (m_levels.empty())
        return;
    std::vector<int64_t> cut;  // entries of the current level to take again
    for (int64_t start : m_sliceStarts) {
        cut.push_back(start / kBucket);
        if (start % kBucket == 0)
            cut.push_back(start / kBucket - 1);
    }
    std::sort(cut.begin(), cut.end());
    cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
    for (int64_t b : cut)
        m_entries[b] = BucketOfSamples(b);
    for (size_t level = 1; level + 1 < m_levels.size(); ++level) {
        for (int64_t &j : cut)
            j /= 2;
        cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
        for (int64_t j : cut)
            m_entries[m_levels[level] + j] = EntryOfPair(level, j);
    }
    m_sliceStarts.clear();
}

Extremes MinMaxPyramid::Span(int64_t begin, int64_t end) const
{
    Extremes e = kNone;
    if (begin < 0)
        begin = 0;
    if (end > m_count)
        end = m_count;
    if (begin >= end)
        return e;
    int64_t first = (begin + kBucket - 1) / kBucket, last = end / kBucket;  // whole buckets [first, last)
    if (first >= last) {
        for (int64_t i = begin; i < end; ++i)
            Take(e, m_samples[i]);
        return e;
    }
    for (int64_t i = begin; i < first * kBucket; ++i)
        Take(e, m_samples[i]);
    for (int64_t i = last * kBucket; i < end; ++i)
        Take(e, m_samples[i]);
    // Bottom up: an odd entry at either end is taken alone, the rest pair up a level higher.
    for (size_t level = 0; first < last; ++level) {
        const Extremes *entries = &m_entries[m_levels[level]];
        if (first & 1)
            Take(e, entries[first++]);
        if (last & 1)
            Take(e, entries[--last]);
        first >>= 1;
        last >>= 1;
    }
    return e;
}

void MinMaxPyramid::Columns(int64_t begin, int64_t end, int columns, std::vector<Extremes> &out) const
{
    out.resize(columns > 0 ? columns : 0);
    double width = static_cast<double>(end - begin) / columns;
    for (int c = 0; c < columns; ++c) {
        int64_t from = begin + static_cast<int64_t>(c * width);
        int64_t to = c + 1 == columns ? end : begin + static_cast<int64_t>((c + 1) * width);
        out[c] = Span(from, to);
    }
}
