// SPDX-License-Identifier: GPL-3.0-or-later
// The limit that a two-pass loader is measured against: the same job on the
// same cores with nothing parsed. It reads the file in 1 MiB pieces with
// pread on every thread, counts the line feeds with SSE2, allocates a fresh
// array of one float a line (on 2 MiB pages where the kernel gives them),
// then reads each piece again and writes one float for each of its lines.
#pragma once

#include <cstddef>
#include <cstdint>

class NoParseLoad {
public:
    NoParseLoad() = default;
    NoParseLoad(const NoParseLoad &) = delete;
    NoParseLoad &operator=(const NoParseLoad &) = delete;
    ~NoParseLoad() { Release(); }

    // Loads the file on threads threads, freeing the array of the last
    // load first, as the console does. The number of lines, or -1.
    int64_t Load(const char *path, unsigned threads);

    const float *Samples() const { return m_samples; }

private:
    void Release();

    float *m_samples = nullptr;
    void *m_mapping = nullptr;
    size_t m_mappingBytes = 0;
};
