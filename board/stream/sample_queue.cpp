// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sample_queue.h"

#include <algorithm>

bool SampleQueue::Push(const float *samples, size_t count)
{
    if (count > Room())
        return false;
    // What has been output goes once it is at least half the storage, so that
    // moving the rest down costs no more than the pushes since.
    if (m_head && m_head >= m_samples.size() / 2) {
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_samples.insert(m_samples.end(), samples, samples + count);
    return true;
}

void SampleQueue::Pop(size_t count)
{
    m_head += std::min(count, Size());
    if (m_head == m_samples.size()) {
        m_samples.clear();
        m_head = 0;
    }
}

void SampleQueue::Clear()
{
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_head = 0;
}
