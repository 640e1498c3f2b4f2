// SPDX-License-Identifier: GPL-3.0-or-later
// The values of a file as it holds them, where they are wider than the
// float32 that a read narrows them to: CSV's decimal numbers, .npy's
// float64, WAV's float64 and 32-bit integers (brought to ±1.0 at full scale
// as ReadFormatFile brings them). So that a caller can tell which samples
// the narrowing moved.
#pragma once

#include <cstdint>
#include <functional>

#include "format_data.h"

// Takes each value: its row (sample), its column (channel) and the value.
using WideValue = std::function<void(int64_t row, size_t column, double value)>;

// Hands take every value of the file at path, read as `format` (never
// Auto), when the format holds values wider than a float32; false, taking
// none, for a file whose values are float32 already (text, 16- and 24-bit
// or float32 WAV, float32 or int16 .npy, raw f32 or i16) or that cannot be
// read again as it was.
bool ReadWideValues(const char *path, WaveFormat format, const WideValue &take);
