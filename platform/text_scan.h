// SPDX-License-Identifier: GPL-3.0-or-later
// One pass over a block just read from a text file: where its text stops
// (at its first 0x1A byte, which ends a text file's text), the ByteSum of the
// text before it and, where asked, its line feeds and NUL bytes. Each byte
// is read once, where a search, a sum and a count would each read the block
// again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_sum.h"

struct FeedCount {
    int64_t feeds = 0;
    int64_t nuls = 0;
};

// The length of the text in bytes[0, length): up to its first 0x1A, or all.
// Adds that text, which lies at offset in the file, to sum and its line
// feeds and NUL bytes to counts, each unless null.
size_t ScanText(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts);
// The same in 16-byte vectors alone, as on a processor without wider ones:
// for tests, which check both ways on any processor.
size_t ScanTextNarrowly(const char *bytes, size_t length, int64_t offset, ByteSum *sum, FeedCount *counts);

// How many bytes of text[0, length) are line feeds; the second form also
// adds the number of NUL bytes among them to nuls, in the same pass.
int64_t CountLineFeeds(const char *text, size_t length);
int64_t CountLineFeeds(const char *text, size_t length, int64_t &nuls);
