// SPDX-License-Identifier: GPL-3.0-or-later
// Reading waveform files of other formats than the console's text, for the
// viewer and the runner: CSV columns, WAV, NumPy .npy and raw little-endian
// samples, and the console's own text through the console's own reader. A
// file gives one channel a column: every channel comes back, and the caller
// picks one or several.
#pragma once

#include <string>
#include <string_view>

#include "format_data.h"
#include "outcome.h"

// The format a file is read as by default. By extension first: .wav, .npy,
// .f32, .i16; .csv and .txt are the console's text, read as the console
// reads them (columns are read as CSV only when asked for, since a header or
// a decimal comma would otherwise pass unseen). Any other name goes by its
// first bytes: a WAV or .npy signature, or else the console's text.
WaveFormat DetectFormat(const char *path);

// Reads the file at path whole. On a failure, data holds no channel and the
// outcome says why: why the file cannot be opened (WhyCannotOpen),
// read_failed, no_memory, or bad_format with where and why in a few words:
// a file that could be read but holds no waveform of its format (a decimal
// comma, a missing or empty field, a truncated .npy, a dtype or WAV encoding
// that is not read, a sample that is not finite).
Outcome ReadFormatFile(const char *path, const FormatOptions &options, FormatData &data);

// The index of the channel that a command line's `--column NAME|N` names:
// a CSV header's name exactly, else a number counting from 1. -1 when none
// is, with error saying so and naming what there is.
int FindChannel(const FormatData &data, std::string_view column, std::string &error);
