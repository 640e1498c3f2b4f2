// SPDX-License-Identifier: GPL-3.0-or-later
#include "wide_values.h"

#include <cstring>
#include <sndfile.h>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "file_bytes.h"
#include "npy_reader.h"

namespace {

// Reads a file a second time and hands its values to a callback as doubles, before any narrowing
// to float32. ReadWideValues picks the function by format, and each one opens the file anew,
// checks that it can be read and passes on row, column and value. CSV is held in memory whole,
// while .npy and WAV go through a block at a time.
bool CsvValues(const char *path, const WideValue &take)
{
    std::string text;
    if (ReadFileBytes(path, text) != Reason::None)
        return false;
    CsvLayout layout;
    std::string error;
    if (CsvStart(text, true, layout, error) != CsvStartOutcome::Done)
        return false;
    // A view into text, which must therefore live until CsvRows returns.
    std::string_view rest = std::string_view(text).substr(layout.rest);
    return !CsvRows(rest, layout.restLine, layout, nullptr, INT64_MAX, take).refused;
}

// float64 only, read in blocks: the other types are float32 already.
bool NpyValues(const char *path, const WideValue &take)
{
    ReadableFile file;
    std::string bytes;
    if (file.Open(path) != Reason::None || !file.ReadAt(0, 1 << 16, bytes))
        return false;
    NpyArray array;
    std::string error;
    if (!ParseNpy(bytes, uint64_t(file.Size()), array, error) || array.kind != 'f' || array.itemSize != 8)
        return false;
    constexpr size_t kBlock = size_t(1) << 20;  // values a read
    // Widened before multiplying, so the product is formed in 64 bits.
    const auto total = uint64_t(array.rows) * uint64_t(array.columns);
    // The inner loop advances done, one step a value. An array with no values never enters, so the
    // division by columns below is not reached with zero columns.
    for (uint64_t done = 0; done < total;) {
        size_t n = size_t(std::min<uint64_t>(kBlock, total - done));
        if (!file.ReadAt(int64_t(array.dataOffset + done * 8), n * 8, bytes) || bytes.size() != n * 8)
            return false;
        for (size_t i = 0; i < n; ++i, ++done) {
            double value;
            std::memcpy(&value, bytes.data() + i * 8, 8);  // little-endian, as the host is
            // Values lie row after row: with 3 columns, value 7 is row 2, column 1, both from 0.
            take(int64_t(done / uint64_t(array.columns)), size_t(done % uint64_t(array.columns)), value);
        }
    }
    return true;
}

// 32-bit integers and float64, through libsndfile as the reader takes them.
bool WavValues(const char *path, const WideValue &take)
{
    ReadableFile file;
    if (file.Open(path) != Reason::None)
        return false;
    SF_INFO info{};
    // SF_FALSE leaves the descriptor with file, which closes it; sf_close must come before file
    // goes out of scope.
    SNDFILE *sound = sf_open_fd(file.Handle(), SFM_READ, &info, SF_FALSE);
    if (!sound)
        return false;
    int subtype = info.format & SF_FORMAT_SUBMASK;
    // A 24-bit integer fits a float32's significand exactly, so narrowing moves only these two
    // subtypes.
    bool wide = subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_DOUBLE;
    if (wide) {
        // Has libsndfile divide integers by full scale, so 2^30 in a 32-bit file arrives as 0.5.
        sf_command(sound, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
        constexpr sf_count_t kFrames = 8192;
        std::vector<double> block(size_t(kFrames) * size_t(info.channels));
        int64_t row = 0;
        // The count is in frames, not values, and row runs on across blocks. Channels are
        // interleaved: in stereo, frame 3 of channel 1 is at index 7.
        for (sf_count_t got; (got = sf_readf_double(sound, block.data(), kFrames)) > 0;)
            for (sf_count_t f = 0; f < got; ++f, ++row)
                for (int c = 0; c < info.channels; ++c)
                    take(row, size_t(c), block[size_t(f * info.channels + c)]);
    }
    sf_close(sound);
    return wide;
}

}  // namespace

// Auto is not resolved here but falls to the default and gives false, so the caller passes the
// format that the first read settled on.
bool ReadWideValues(const char *path, WaveFormat format, const WideValue &take)
{
    switch (format) {
    case WaveFormat::Csv: return CsvValues(path, take);
    case WaveFormat::Npy: return NpyValues(path, take);
    case WaveFormat::Wav: return WavValues(path, take);
    default: return false;
    }
}
