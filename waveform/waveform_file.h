// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a waveform file whole, as the console's load command does, and what
// it gives back beside the samples: for the programs that read files as the
// console does, without the reader's own insides (waveform_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "outcome.h"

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

// Whether text holds a byte that no text file holds: NUL, or a control byte
// other than tab, line feed, VT, FF and CR (what makes a census binary).
bool HoldsBinaryBytes(const char *text, size_t length);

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

// Reads the waveform file at path whole, as the console's load command does: when it succeeds, samples holds
// exactly count values (a non-null array of length zero for a file of no lines); on any failure samples is null,
// and the outcome says why: why the file cannot be opened (WhyCannotOpen), read_failed or no_memory.
// count is the number of lines once they have been counted (at most INT32_MAX), 0 before. census, if given,
// is what the file held when it succeeds, and all none otherwise.
// visitor, if given, sees the samples as they are loaded.
Outcome ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count,
    WaveformCensus *census = nullptr, WaveformVisitor *visitor = nullptr);
