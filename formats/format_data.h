// SPDX-License-Identifier: GPL-3.0-or-later
// What the readers of waveform files share, at the bottom of formats/: the
// formats, the options of a read and what a read gives back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "waveform_file.h"

enum class WaveFormat {
    Auto,  // by the file's extension, then its first bytes (DetectFormat)
    Text,  // the console's text: one number a line, read exactly as the console reads it
    Csv,   // columns with an optional header line, separated by `,`, `;` or tab
    Wav,   // integer PCM of 16, 24 or 32 bits, or float of 32 or 64 bits
    Npy,   // NumPy: little-endian float32, float64 or int16, one or two dimensions, C order
    F32,   // raw little-endian float32
    I16,   // raw little-endian int16
};

// The name a command line gives a format: auto, text, csv, wav, npy, f32, i16.
const char *FormatName(WaveFormat format);
// The names as a sentence lists them: "auto, text, csv, wav, npy, f32 or i16".
std::string FormatNameList();
// The format of that name; false for a name that is none of them.
bool ParseFormatName(std::string_view name, WaveFormat &format);

struct FormatOptions {
    WaveFormat format = WaveFormat::Auto;
    // The factor on the samples of WAV and raw files, after integers are
    // brought to ±1.0 at full scale (divided by 2^15, 2^23 or 2^31).
    double gain = 1.0;
    // Sees the first channel's samples as they load, in pieces on the
    // threads that read them (as the console's text loader shows them).
    WaveformVisitor *visitor = nullptr;
};

struct FormatChannel {
    std::string name;                  // a CSV header's name of the column, else empty
    std::unique_ptr<float[]> samples;  // count values, never null once loaded
};

// What a file held beside its samples and was passed over.
struct FormatSkipped {
    // CSV: the header line, blank lines and comment lines (starting with
    // `#`, such as a capture's gap marks); lines count from 1, 0 for none.
    int64_t lines = 0;
    int64_t firstLine = 0;
    // The console's text: what its reader found (which loads as 0 or as a
    // line's first number, as in the console).
    WaveformCensus census;
};

struct FormatData {
    WaveFormat format = WaveFormat::Auto;  // the one read, never Auto once loaded
    int32_t count = 0;                     // samples of each channel
    std::vector<FormatChannel> channels;   // at least one once loaded
    double sampleRateHz = 0;               // a WAV file's rate, else 0
    FormatSkipped skipped;
};
