// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a waveform file: the steps that the console's load command takes,
// for the console and for any other program that wants the samples exactly
// as the console loads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "line_value.h"
#include "stdio_file.h"

// The outcome of reading a waveform file, as the console reports it.
enum class WaveformRead { Loaded, CannotOpen, ReadFailed, NoMemory };

// What a loaded file held beside its samples, for programs that tell their
// user what the console passes over in silence. Lines are the console's
// lines, numbered from 1; 0 means none. The file's text ends at its first
// 0x1A byte, as for the samples.
struct WaveformCensus {
    // Lines with no number at their start, which load as 0: blank lines,
    // headers, `inf`, `"1.5"`.
    int64_t notNumbers = 0;
    int64_t firstNotNumberLine = 0;
    // Lines whose number is followed by more than white space and a unit
    // (letters such as V, mV, mA, µA or dB; LineCensus in line_value.h says
    // exactly which): `2,5`, `1;2`, `1 2`, which load as their first number.
    int64_t trailingText = 0;
    int64_t firstTrailingTextLine = 0;
    // NUL bytes anywhere in the text.
    int64_t nulBytes = 0;
    // The first 64 KiB of the text hold a NUL byte or a control byte other
    // than tab, line feed, VT, FF and CR (0x01-0x08, 0x0E-0x1F but 0x1A, DEL):
    // the file looks like no text at all. Bytes of 0x80 and more do not count
    // against it, valid UTF-8 or not: text in an 8-bit encoding (Latin-1,
    // Shift JIS) is still text, whose numbers load alike.
    bool binary = false;
};

// Sees the samples as they are loaded, for a program that sums them up:
// each piece's values while they are still in the cache, on the threads that
// load them, rather than in more passes over the whole array afterwards.
class WaveformVisitor {
public:
    virtual ~WaveformVisitor() = default;
    // Once the lines are counted, before any value: values will hold lines.
    virtual void Counted(const float *values, int64_t lines) = 0;
    // values[first, first + count) are loaded: one piece, called on the
    // thread that loaded it, in no set order and side by side with other
    // pieces; together the pieces cover every line once. A load that then
    // fails may have called it for some pieces only.
    virtual void Loaded(int64_t first, int64_t count) = 0;
};

// Reads the waveform file at path whole, as the console's load command does: on Loaded, samples holds exactly
// count values (a non-null array of length zero for a file of no lines); on any other outcome samples is null.
// count is the number of lines once they have been counted (at most INT32_MAX), 0 before. census, if given,
// is what the file held on Loaded, and all none otherwise.
// visitor, if given, sees the samples as they are loaded.
WaveformRead ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count,
    WaveformCensus *census = nullptr, WaveformVisitor *visitor = nullptr);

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
