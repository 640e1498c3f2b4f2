// SPDX-License-Identifier: GPL-3.0-or-later
// Where a WAV file's samples lie: its RIFF (or RF64) chunks walked to the
// data chunk, with the size that the header gives it.
#pragma once

#include <cstdint>

struct WavDataChunk {
    int64_t offset = 0;  // of the first sample
    uint64_t bytes = 0;  // as the header gives them, which the file may not hold
};

// Walks the chunks of the file open at fd, of fileSize bytes. False when it
// is no little-endian RIFF or RF64 WAVE file, or has no data chunk.
bool FindWavData(int fd, int64_t fileSize, WavDataChunk &data);
