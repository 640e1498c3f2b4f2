// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files: integer PCM of 16, 24 or 32 bits, brought to ±1.0 at full
// scale (divided by 2^15, 2^23 or 2^31), or float of 32 or 64 bits as they
// are; then multiplied by the gain. A channel of the file is a channel of
// the data. libsndfile reads the header and says what the file holds; the
// samples of a little-endian RIFF or RF64 file are then read as they lie,
// in pieces side by side, to the same values libsndfile gives bit for bit,
// and libsndfile reads those of any other layout.
#pragma once

#include <string>

#include "format_data.h"
#include "outcome.h"

// Reads the WAV file at path into data. On BadFormat, error says why in a
// few words (without the file's name): among them a data chunk that gives
// more bytes than the file holds. finite tells whether every sample is.
Reason ReadWav(
    const char *path, double gain, WaveformVisitor *visitor, FormatData &data, bool &finite, std::string &error);
