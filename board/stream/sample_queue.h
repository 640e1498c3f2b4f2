// SPDX-License-Identifier: LGPL-2.1-or-later
// The queue of a streaming output: samples set while output runs wait here,
// in order, behind those not yet output, up to a fixed capacity. It has no
// lock of its own; its owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SampleQueue {
public:
    explicit SampleQueue(size_t capacity = 0) : m_capacity(capacity) {}

    size_t Capacity() const { return m_capacity; }
    void SetCapacity(size_t capacity) { m_capacity = capacity; }
    size_t Size() const { return m_samples.size() - m_head; }
    size_t Room() const { return m_capacity > Size() ? m_capacity - Size() : 0; }
    bool Empty() const { return Size() == 0; }

    // Appends all count samples, or none if they do not fit (false). Throws
    // std::bad_alloc if it cannot grow.
    bool Push(const float *samples, size_t count);
    // The oldest samples, count of them at most Size(); Pop removes them.
    const float *Front() const { return m_samples.data() + m_head; }
    void Pop(size_t count);
    void Clear();

private:
    std::vector<float> m_samples;  // [m_head, size) are queued
    size_t m_head = 0;
    size_t m_capacity;
};
