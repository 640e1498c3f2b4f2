// SPDX-License-Identifier: GPL-3.0-or-later
// Samples laid out plainly in a file (raw, .npy, plain PCM in a WAV), read
// straight into their channels' arrays: in pieces side by side, each piece
// read with pread and converted on the thread that read it.
#pragma once

#include <cstdint>

#include "format_data.h"
#include "outcome.h"

// How a sample is stored: little-endian float or integer of that many bits.
enum class SampleCode : uint8_t { F32, F64, I16, I24, I32 };

struct SampleSource {
    int fd = -1;
    int64_t offset = 0;  // of the first frame
    int64_t frames = 0;  // samples of each channel
    int channels = 1;    // samples of a frame, one a channel, in order
    SampleCode code = SampleCode::F32;
    // Each value is float(double(stored) * scale * gain), in that order: scale
    // is an exact power of two (bringing integers to ±1.0), so only the gain
    // and the float round, as a double read and then scaled would.
    double scale = 1.0;
    double gain = 1.0;
};

// Reads the source into data's channels, made here, each of source.frames
// samples: Loaded, ReadFailed when the file ends early or fails, NoMemory.
// finite tells whether every value is finite. The visitor, if given, sees
// the first channel's pieces as they are read.
Reason ReadSamples(const SampleSource &source, FormatData &data, bool &finite, WaveformVisitor *visitor);
