// SPDX-License-Identifier: GPL-3.0-or-later
#include "outside_count.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A float v is below a double low exactly when it is below the least float
// not below low: every float under that one is under low too. Likewise above.
OutsideCount::OutsideCount(const Range &range) : m_low(range.low), m_high(range.high)
{
    m_lowFloat = static_cast<float>(m_low);
    if (static_cast<double>(m_lowFloat) < m_low)
        m_lowFloat = std::nextafter(m_lowFloat, INFINITY);
    m_highFloat = static_cast<float>(m_high);
    if (static_cast<double>(m_highFloat) > m_high)
        m_highFloat = std::nextafter(m_highFloat, -INFINITY);
}

int64_t OutsideCount::Count(const float *samples, int64_t count) const
{
    int64_t n = 0, i = 0;
#if defined(__SSE2__)
    const __m128 low = _mm_set1_ps(m_lowFloat), high = _mm_set1_ps(m_highFloat);
    while (count - i >= 4) {
        // Each lane counts in 32 bits, a block at a time, to stay far from their limit.
        int64_t block = std::min<int64_t>(count - i, int64_t(1) << 24) & ~int64_t(3);
        __m128i lanes = _mm_setzero_si128();
        for (int64_t end = i + block; i < end; i += 4) {
            __m128 v = _mm_loadu_ps(samples + i);
            __m128 outside = _mm_or_ps(_mm_cmplt_ps(v, low), _mm_cmpgt_ps(v, high));
            lanes = _mm_sub_epi32(lanes, _mm_castps_si128(outside));  // a lane's all ones are -1
        }
        alignas(16) int32_t each[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(each), lanes);
        n += int64_t(each[0]) + each[1] + each[2] + each[3];
    }
#endif
    for (; i < count; ++i)
        n += samples[i] < m_low || samples[i] > m_high;
    return n;
}
