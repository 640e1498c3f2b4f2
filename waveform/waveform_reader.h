// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a waveform file: the steps that the console's load command takes
// one by one, for the console and the tests; ReadWaveformFile
// (waveform_file.h) takes them all for the other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "line_value.h"
#include "stdio_file.h"
#include "waveform_file.h"

// The steps one by one, in this order: Open, CountLines, then NewSamples and
// ReadValues for the lines counted.
//
// Both passes work on all cores. The count takes the file in chunks of a
// piece's size (1 MiB) side by side, and the first line start in each chunk
// begins a piece; the values of the pieces are then converted side by side,
// each piece read at its own offsets into its own slice of the one array, by
// the same text rules as one pass from the start, so that the result is the
// same bit for bit. A file of less than two pieces, or of one long line, has
// one piece, read on the calling thread alone.
class WaveformReader {
public:
    // Opens the file for reading. False when it cannot be opened or is no
    // regular file: a device, FIFO or socket may never end, and is refused
    // before any read.
    bool Open(const char *path);

    // First pass: the number of lines. -1 when the file could not be read
    // through.
    int64_t CountLines();

    // An array for that many samples, with array new; null when it cannot be
    // had, or when the count exceeds the 32-bit sample count.
    static float *NewSamples(int64_t lines);

    // Second pass: the values of the count lines counted into values[0,
    // count). False when the file could not be read, or is no longer the one
    // counted: a different size or time, lines that no longer end where the
    // count found them, or other bytes than the count read in any piece.
    bool ReadValues(float *values, int32_t count, WaveformVisitor *visitor = nullptr);

    // What the file held, once ReadValues has returned true: the NUL bytes
    // and the look of its start from the count, the lines from the values.
    const WaveformCensus &Census() const { return m_census; }

    // How many threads the passes may use (0: one per core that the
    // process's CPU affinity allows), how large a
    // piece is and how much each thread reads at once, for benchmarks and
    // tests; 0 for the default.
    static void SetParallelism(unsigned threads, int64_t pieceBytes, size_t blockBytes = 0);
    // How many threads the passes use: as set, or one per allowed core.
    static unsigned Threads();

private:
    struct Piece {
        int64_t offset;  // where its first line begins
        int64_t line;    // the index of that line
    };

    bool ReadPiece(CTextReader &text, size_t piece, float *values, LineCensus &census) const;

    CStdioFile m_file;
    CFileStatus m_opened;       // the file as it was opened
    int64_t m_lines = -1;       // as counted
    int64_t m_countedEnd = -1;  // where the text ended for the count
    std::vector<Piece> m_pieces;
    std::vector<ByteSum> m_sums;  // of each piece's bytes, as the count read them
    WaveformCensus m_census;
};
