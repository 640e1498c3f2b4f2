// SPDX-License-Identifier: GPL-3.0-or-later
// A checksum of bytes by where they lie in a file, to tell whether two
// reads of a range saw the same bytes. The file is taken as 64-bit words at
// offsets that are multiples of 8: the sum is that of the words, and of each
// word times its index, modulo 2^64. Both are linear, so the sum of a range
// is the sum of the sums of its parts, however it is cut and in whatever
// order the parts are added; and they are fast to take, sixteen bytes in two
// vector additions. Any change within one word shows, and a change spread
// over several words hides only when both its sum and its weighted sum
// cancel: fit for text read while a writer rewrites it, not for an enemy.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteSum {
    uint64_t words = 0;
    uint64_t weighted = 0;

    // Two words of a 16-byte block at a multiple of 16 in the file.
    typedef uint64_t Words __attribute__((vector_size(16)));

    // Adds bytes[0, length), which lie at offset in the file.
    void Add(const char *bytes, size_t length, int64_t offset);
    // Adds a run of whole 16-byte blocks that ends before block end (the
    // block at offset 16 * end), given as the sum of its blocks (running)
    // and the sum of the running sums after each of its blocks (runs), for
    // loops that sum blocks while they look at them for other things too.
    void AddBlocks(Words running, Words runs, uint64_t end);

    ByteSum &operator+=(const ByteSum &other)
    {
        words += other.words;
        weighted += other.weighted;
        return *this;
    }
    // The sum of the bytes of a range without those of a part of it.
    ByteSum &operator-=(const ByteSum &other)
    {
        words -= other.words;
        weighted -= other.weighted;
        return *this;
    }
    bool operator==(const ByteSum &other) const = default;
};
