// SPDX-License-Identifier: GPL-3.0-or-later
// A summary of a sample array for drawing it at any zoom: the minimum and
// maximum of each bucket of kBucket samples, then of each pair of buckets,
// and so on up to a single entry. Built once, in one pass; the extremes of
// any span then come from at most two entries a level plus the raw samples
// of the two partial buckets at its ends, so that a plot a few thousand
// pixels wide is filled in well under a millisecond and no spike is lost.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct Extremes {
    float min, max;  // min > max when the span held no sample
    bool Empty() const { return min > max; }
};

class MinMaxPyramid {
public:
    static constexpr int64_t kBucket = 64;

    // False when the summary's memory cannot be had. The samples must stay
    // in place, unchanged, for as long as the summary is used.
    bool Build(const float *samples, int64_t count);

    // The same in steps, for samples that arrive in slices: Reserve for the
    // whole array; then, for each slice [begin, end) once its samples are
    // in, SliceStartsAt(begin) and AddSlice(begin, end), from any thread,
    // side by side for slices that do not overlap; then Finish once all are
    // in. The result is Build's, bit for bit, each entry taken in the same
    // order.
    bool Reserve(const float *samples, int64_t count);
    void SliceStartsAt(int64_t begin);
    void AddSlice(int64_t begin, int64_t end);
    void Finish();

    // The extremes of samples [begin, end). NaN takes no part.
    Extremes Span(int64_t begin, int64_t end) const;
    // The extremes of each of `columns` equal slices of [begin, end).
    void Columns(int64_t begin, int64_t end, int columns, std::vector<Extremes> &out) const;

    // The extremes of bucket i of the first level, and how many there are:
    // for scans that can pass over whole buckets.
    Extremes Bucket(int64_t i) const { return m_entries[i]; }
    int64_t BucketCount() const { return m_levels.empty() ? 0 : m_levels[1]; }

    size_t Bytes() const { return m_levels.empty() ? 0 : m_levels.back() * sizeof(Extremes); }

private:
    const float *m_samples = nullptr;
    int64_t m_count = 0;
    std::unique_ptr<Extremes[]> m_entries;
    Extremes BucketOfSamples(int64_t b) const;
    Extremes EntryOfPair(size_t level, int64_t j) const;

    std::vector<int64_t> m_levels;  // where each level starts in m_entries, and the end
    std::mutex m_sliceLock;
    std::vector<int64_t> m_sliceStarts;  // of the slices added, but 0
};
