// SPDX-License-Identifier: GPL-3.0-or-later
#include "byte_sum.h"

#include <cstring>

namespace {

// One byte as its share of its word.
void AddByte(ByteSum &sum, unsigned char byte, uint64_t offset)
{
    uint64_t share = uint64_t(byte) << ((offset & 7) * 8);
    sum.words += share;
    sum.weighted += share * (offset >> 3);
}

}  // namespace

void ByteSum::Add(const char *bytes, size_t length, int64_t at)
{
    uint64_t offset = static_cast<uint64_t>(at);
    for (; length > 0 && (offset & 15) != 0; --length, ++bytes, ++offset)
        AddByte(*this, static_cast<unsigned char>(*bytes), offset);
    // Whole 16-byte blocks, each two words: a running sum of the blocks and
    // a sum of those running sums, which weighs each block by how many
    // blocks from it to the end, turned into its index afterwards.
    Words running = {}, runs = {};
    uint64_t blocks = length / 16;
    for (uint64_t i = 0; i < blocks; ++i) {
        Words block;
        std::memcpy(&block, bytes + i * 16, 16);
        running += block;
        runs += running;
    }
    if (blocks > 0)
        AddBlocks(running, runs, offset / 16 + blocks);
    bytes += blocks * 16;
    offset += blocks * 16;
    length -= blocks * 16;
    for (; length > 0; --length, ++bytes, ++offset)
        AddByte(*this, static_cast<unsigned char>(*bytes), offset);
}

void ByteSum::AddBlocks(Words running, Words runs, uint64_t end)
{
    // For block k of [first, end): sum_k k*w = end*sum_k w - sum_k (end - k)*w, and the
    // word's index is 2k for the first of its two words, 2k + 1 for the second.
    uint64_t indexed0 = end * running[0] - runs[0];
    uint64_t indexed1 = end * running[1] - runs[1];
    words += running[0] + running[1];
    weighted += 2 * indexed0 + 2 * indexed1 + running[1];
}
