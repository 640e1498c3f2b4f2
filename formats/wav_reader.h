// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files through libsndfile: integer PCM of 16, 24 or 32 bits, brought to
// ±1.0 at full scale (divided by 2^15, 2^23 or 2^31), or float of 32 or 64
// bits as they are; then multiplied by the gain. A channel of the file is a
// channel of the data.
#pragma once

#include <string>

#include "format_data.h"
#include "outcome.h"

// Reads the WAV file at path into data. On BadFormat, error says why in a
// few words (without the file's name).
Reason ReadWav(const char *path, double gain, FormatData &data, std::string &error);
