// SPDX-License-Identifier: GPL-3.0-or-later
#include "no_parse_load.h"

#include <algorithm>
#include <atomic>
#include <emmintrin.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPiece = 1 << 20;
constexpr size_t kHugePage = 2 << 20;

// Runs work(piece, buffer) for every piece on threads threads, the calling
// thread one of them, each with a buffer of a piece's size.
template <class Work>
void OnThreads(size_t pieces, unsigned threads, Work work)
{
    std::atomic<size_t> next{0};
    auto run = [&] {
        std::unique_ptr<char[]> buffer(new char[kPiece + 16]);
        for (size_t piece; (piece = next++) < pieces;)
            work(piece, buffer.get());
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < std::min<size_t>(threads, pieces); ++i)
        pool.emplace_back(run);
    run();
    for (std::thread &thread : pool)
        thread.join();
}

// The line feeds in text[0, length), whose length is a multiple of 16: each
// byte lane counts its matches, up to 255, before the lanes are summed.
size_t CountFeeds(const char *text, size_t length)
{
    const __m128i feed = _mm_set1_epi8('\n');
    size_t count = 0;
    for (size_t i = 0; i < length;) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i < length; ++round, i += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, feed));
        }
        __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    return count;
}

// Reads piece of fd into buffer, zero-padded to a multiple of 16; its length.
size_t ReadPiece(int fd, size_t piece, char *buffer)
{
    ssize_t got = ::pread(fd, buffer, kPiece, off_t(piece * kPiece));
    size_t length = got > 0 ? size_t(got) : 0;
    std::fill(buffer + length, buffer + ((length + 15) & ~size_t(15)), '\0');
    return length;
}

}  // namespace

void NoParseLoad::Release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingBytes);
    m_mapping = nullptr;
    m_samples = nullptr;
}

int64_t NoParseLoad::Load(const char *path, unsigned threads)
{
    Release();
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    size_t pieces = std::max<size_t>(1, (size_t(status.st_size) + kPiece - 1) / kPiece);
    std::vector<size_t> feeds(pieces);
    OnThreads(pieces, threads, [&](size_t piece, char *buffer) {
        size_t length = ReadPiece(fd, piece, buffer);
        feeds[piece] = CountFeeds(buffer, (length + 15) & ~size_t(15));
    });
    std::vector<size_t> first(pieces + 1, 0);  // the index of each piece's first line
    for (size_t i = 0; i < pieces; ++i)
        first[i + 1] = first[i] + feeds[i];
    size_t lines = first[pieces] + 1;  // and the text after the last feed, as one line more

    m_mappingBytes = lines * sizeof(float) + kHugePage;
    m_mapping = ::mmap(nullptr, m_mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_mapping == MAP_FAILED) {
        m_mapping = nullptr;
        ::close(fd);
        return -1;
    }
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_mapping) + kHugePage - 1) & ~(kHugePage - 1);
    ::madvise(reinterpret_cast<void *>(aligned), m_mappingBytes - (aligned - reinterpret_cast<uintptr_t>(m_mapping)),
        MADV_HUGEPAGE);
    m_samples = reinterpret_cast<float *>(aligned);

    OnThreads(pieces, threads, [&](size_t piece, char *buffer) {
        size_t length = ReadPiece(fd, piece, buffer);
        const __m128i feed = _mm_set1_epi8('\n');
        float *out = m_samples + first[piece];
        for (size_t i = 0; i < length; i += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buffer + i));
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed))); mask; mask &= mask - 1)
                *out++ = float(i + unsigned(__builtin_ctz(mask)));  // one float a line
        }
    });
    m_samples[lines - 1] = 0.0f;
    ::close(fd);
    return int64_t(lines);
}
