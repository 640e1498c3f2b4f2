// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_scan.h"

#include <algorithm>
#include <cstring>

namespace {

// Sixteen bytes at a time: each lane of a byte vector counts its feeds (and
// NUL bytes), up to 255 before they are summed.
template <bool kNuls>
int64_t CountBytes(const char *text, size_t length, int64_t *nuls)
{
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    const Bytes feeds = Bytes{} + '\n';
    const Bytes zeros = Bytes{};
    int64_t count = 0, zeroCount = 0;
    size_t i = 0;
    while (i + 16 <= length) {
        Bytes lanes = {}, zeroLanes = {};
        for (int round = 0; round < 255 && i + 16 <= length; ++round, i += 16) {
            Bytes block;
            std::memcpy(&block, text + i, 16);
            lanes -= reinterpret_cast<Bytes>(block == feeds);  // a match is all ones: -1
            if (kNuls)
                zeroLanes -= reinterpret_cast<Bytes>(block == zeros);
        }
        for (int lane = 0; lane < 16; ++lane) {
            count += lanes[lane];
            zeroCount += zeroLanes[lane];
        }
    }
    for (; i < length; ++i) {
        count += text[i] == '\n';
        zeroCount += text[i] == '\0';
    }
    if (kNuls)
        *nuls += zeroCount;
    return count;
}

constexpr char kEndOfText = 0x1A;

// The same, with the plain search, sum and count one after the other: for
// the few bytes before the first whole block and after the last, and for a
// run of blocks that holds the 0x1A.
template <bool kSum, bool kCount>
size_t ScanPlainly(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts)
{
    const char *stop = static_cast<const char *>(std::memchr(bytes, kEndOfText, length));
    size_t text = stop ? static_cast<size_t>(stop - bytes) : length;
    if (kSum)
        sum->Add(bytes, text, offset);
    if (kCount)
        counts->feeds += CountLineFeeds(bytes, text, counts->nuls);
    return text;
}

// Byte and word vectors of a width.
template <size_t kWidth>
struct Vectors;
template <>
struct Vectors<16> {
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    typedef uint64_t Words __attribute__((vector_size(16)));
};
template <>
struct Vectors<32> {
    typedef unsigned char Bytes __attribute__((vector_size(32)));
    typedef uint64_t Words __attribute__((vector_size(32)));
};

// Whole blocks of kWidth bytes at multiples of kWidth in the file, in runs
// of up to 255, as many as a byte lane can count. A run is taken in as a
// whole only once it is known to hold no 0x1A; one that does is done again
// plainly, up to its 0x1A, which comes at most once a file.
template <size_t kWidth, bool kSum, bool kCount>
inline __attribute__((always_inline)) size_t ScanBlocks(
    const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts)
{
    typedef typename Vectors<kWidth>::Bytes Bytes;
    typedef typename Vectors<kWidth>::Words Words;
    const Bytes ends = Bytes{} + kEndOfText, feeds = Bytes{} + '\n', zeros = Bytes{};
    size_t head = std::min<size_t>(length, (kWidth - static_cast<uint64_t>(offset) % kWidth) % kWidth);
    size_t done = ScanPlainly<kSum, kCount>(bytes, head, offset, sum, counts);
    if (done < head)
        return done;
    while (length - done >= kWidth) {
        size_t blocks = std::min<size_t>((length - done) / kWidth, 255);
        const char *run = bytes + done;
        Bytes stops = {}, feedLanes = {}, nulLanes = {};
        Words running = {}, runs = {};
        for (size_t i = 0; i < blocks; ++i) {
            Bytes block;
            std::memcpy(&block, run + i * kWidth, kWidth);
            stops |= reinterpret_cast<Bytes>(block == ends);
            if (kCount) {
                feedLanes -= reinterpret_cast<Bytes>(block == feeds);  // a match is all ones: -1
                nulLanes -= reinterpret_cast<Bytes>(block == zeros);
            }
            if (kSum) {
                running += reinterpret_cast<Words>(block);
                runs += running;
            }
        }
        Words stopWords = reinterpret_cast<Words>(stops);
        uint64_t anyStop = 0;
        for (size_t word = 0; word < kWidth / 8; ++word)
            anyStop |= stopWords[word];
        if (anyStop != 0)
            return done + ScanPlainly<kSum, kCount>(run, blocks * kWidth, offset + int64_t(done), sum, counts);
        uint64_t end = (static_cast<uint64_t>(offset) + done) / kWidth + blocks;
        if constexpr (kSum && kWidth == 16) {
            sum->AddBlocks(running, runs, end);
        } else if constexpr (kSum) {
            // Each 32-byte block k is the 16-byte blocks 2k and 2k + 1: its
            // last two words are those of the second, one block further on.
            ByteSum::Words running16 = {running[0] + running[2], running[1] + running[3]};
            ByteSum::Words runs16 = {2 * (runs[0] + runs[2]) - running[2], 2 * (runs[1] + runs[3]) - running[3]};
            sum->AddBlocks(running16, runs16, 2 * end);
        }
        if (kCount) {
            for (size_t lane = 0; lane < kWidth; ++lane) {
                counts->feeds += feedLanes[lane];
                counts->nuls += nulLanes[lane];
            }
        }
        done += blocks * kWidth;
    }
    return done + ScanPlainly<kSum, kCount>(bytes + done, length - done, offset + int64_t(done), sum, counts);
}

template <bool kSum, bool kCount>
size_t Scan16(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts)
{
    return ScanBlocks<16, kSum, kCount>(bytes, length, offset, sum, counts);
}

#if defined(__x86_64__)
// The same with AVX2's 32-byte vectors, where the processor has them: half
// the instructions a byte.
template <bool kSum, bool kCount>
__attribute__((target("avx2"))) size_t Scan32(
    const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts)
{
    return ScanBlocks<32, kSum, kCount>(bytes, length, offset, sum, counts);
}

bool HasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

template <bool kSum, bool kCount>
size_t Scan(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts, bool narrow)
{
#if defined(__x86_64__)
    if (!narrow && HasAvx2())
        return Scan32<kSum, kCount>(bytes, length, offset, sum, counts);
#endif
    return Scan16<kSum, kCount>(bytes, length, offset, sum, counts);
}

size_t ScanAny(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts, bool narrow)
{
    if (sum && counts)
        return Scan<true, true>(bytes, length, offset, sum, counts, narrow);
    if (sum)
        return Scan<true, false>(bytes, length, offset, sum, counts, narrow);
    if (counts)
        return Scan<false, true>(bytes, length, offset, sum, counts, narrow);
    return ScanPlainly<false, false>(bytes, length, offset, sum, counts);
}

}  // namespace

size_t ScanText(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts)
{
    return ScanAny(bytes, length, offset, sum, counts, false);
}

size_t ScanTextNarrowly(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts)
{
    return ScanAny(bytes, length, offset, sum, counts, true);
}

int64_t CountLineFeeds(const char *text, size_t length)
{
    return CountBytes<false>(text, length, nullptr);
}

int64_t CountLineFeeds(const char *text, size_t length, int64_t &nuls)
{
    return CountBytes<true>(text, length, &nuls);
}
