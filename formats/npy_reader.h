// SPDX-License-Identifier: GPL-3.0-or-later
// NumPy's .npy files, from bytes in memory: versions 1, 2 and 3 of the
// header; little-endian float32, float64 or int16 data ('<f4', '<f8',
// '<i2'); one dimension (one channel) or two (rows of samples, a column a
// channel), in C order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct NpyArray {
    char kind = 0;        // 'f' or 'i'
    int itemSize = 0;     // 4 or 8 for 'f', 2 for 'i'
    int64_t rows = 0;     // samples of each channel
    int64_t columns = 0;  // channels: 1 for one dimension
    size_t dataOffset = 0;
};

// Parses the header and checks that the data is exactly as long as it says.
// False with error saying why in a few words (without the file's name).
bool ParseNpy(std::string_view bytes, NpyArray &array, std::string &error);
// The same for a file of fileSize bytes of which start holds the first:
// all of them, or at least the first 16 and NpyHeaderBytes(start).
bool ParseNpy(std::string_view start, uint64_t fileSize, NpyArray &array, std::string &error);
// How many bytes the signature and header take by the header's length
// field, as the first bytes of a file tell it; 0 when they are too few to.
uint64_t NpyHeaderBytes(std::string_view start);

// The value at row, column of a parsed array, as a double: every value of
// the three types is one exactly.
double NpyValue(std::string_view bytes, const NpyArray &array, int64_t row, int64_t column);
