// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "binary_samples.h"
#include "csv_file.h"
#include "file_bytes.h"
#include "npy_reader.h"
#include "wav_reader.h"

namespace {

// Settles which format a waveform file has, runs the reader for it and brings its samples into one
// FormatData. ReadFormatFile is the way in: it clears data, picks the format, calls the reader and
// turns a failure into a reason with no channels. ReadNpy and ReadRaw describe in a SampleSource
// where the samples lie and leave the reading to ReadSamples; text, CSV and WAV go to readers of
// their own. The names below are indexed by WaveFormat's value in FormatName and ParseFormatName,
// so their order must be the enum's.
constexpr const char *kNames[] = {"auto", "text", "csv", "wav", "npy", "f32", "i16"};

std::string Extension(const char *path)
{
    std::string_view p(path);
    size_t slash = p.rfind('/');
    // The directory is cut off before the dot is looked for: /a.b/take has no extension, where a
    // search of the whole path would give "b/take".
    std::string_view name = slash == p.npos ? p : p.substr(slash + 1);
    size_t dot = name.rfind('.');
    std::string ext(dot == name.npos ? std::string_view() : name.substr(dot + 1));
    // Taken as unsigned char since tolower is undefined for a negative char, which a byte of a
    // UTF-8 name may be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

Outcome ReadText(const char *path, WaveformVisitor *visitor, FormatData &data)
{
    FormatChannel channel;
    int32_t count = 0;
    Outcome outcome = ReadWaveformFile(path, channel.samples, count, &data.skipped.census, visitor);
    if (!outcome)
        return outcome;
    data.count = count;
    data.channels.push_back(std::move(channel));
    return {};
}

Reason ReadNpy(const char *path, WaveformVisitor *visitor, FormatData &data, bool &finite, std::string &error)
{
    ReadableFile file;
    if (file.Open(path) != Reason::None)
        return Reason::CannotOpen;
    std::string head;
    constexpr size_t kStart = 16;  // the signature and the header's length, in any version
    if (!file.ReadAt(0, kStart, head))
        return Reason::ReadFailed;
    uint64_t headerBytes = NpyHeaderBytes(head);
    // The length comes from the file itself, so the second read is capped at the file's size: a
    // header that claims 4 GB in a file of 200 bytes asks for 200. Whether what was read makes a
    // whole header is left to ParseNpy.
    if (headerBytes > head.size() &&
        !file.ReadAt(0, size_t(std::min<uint64_t>(headerBytes, uint64_t(file.Size()))), head))
        return Reason::ReadFailed;
    NpyArray array;
    if (!ParseNpy(head, uint64_t(file.Size()), array, error))
        return Reason::BadFormat;
    SampleSource source;
    source.fd = file.Handle();
    source.offset = int64_t(array.dataOffset);
    source.frames = array.rows;
    source.channels = int(array.columns);
    // Any kind but 'i' is taken as a float here, told apart by its size alone, so a type newly let
    // through by ParseNpy needs a case of its own.
    source.code = array.kind == 'i' ? SampleCode::I16 : array.itemSize == 4 ? SampleCode::F32 : SampleCode::F64;
    return ReadSamples(source, data, finite, visitor);
}

Reason ReadRaw(const char *path, WaveFormat format, double gain, WaveformVisitor *visitor, FormatData &data,
    bool &finite, std::string &error)
{
    ReadableFile file;
    if (file.Open(path) != Reason::None)
        return Reason::CannotOpen;
    auto size = uint64_t(file.Size());
    size_t itemSize = format == WaveFormat::F32 ? 4 : 2;
    // A raw file has no header to check against, so its length is the one sign of a wrong format:
    // 7 bytes as f32 leave 3 over and are refused. An empty file passes this test with a count of
    // 0.
    if (size % itemSize != 0) {
        error = "raw " + std::string(FormatName(format)) + " samples, but its " + std::to_string(size) +
            " bytes end in the middle of one";
        return Reason::BadFormat;
    }
    uint64_t count = size / itemSize;
    // FormatData counts samples in an int32_t, so the limit is checked before the count is handed
    // on.
    if (count > uint64_t(std::numeric_limits<int32_t>::max())) {
        error = "more than " + std::to_string(std::numeric_limits<int32_t>::max()) + " samples";
        return Reason::BadFormat;
    }
    SampleSource source;
    source.fd = file.Handle();
    source.frames = int64_t(count);
    source.code = format == WaveFormat::F32 ? SampleCode::F32 : SampleCode::I16;
    // Full scale is 2^15, so -32768 becomes -1.0 exactly and 32767 stays just under 1.0; floats
    // are taken as they are.
    source.scale = format == WaveFormat::F32 ? 1.0 : 1.0 / 32768;
    source.gain = gain;
    return ReadSamples(source, data, finite, visitor);
}

// A waveform is numbers the board can output: a NaN or infinity in a file
// (or made by the gain) is refused rather than passed on.
bool AllFinite(const FormatData &data, std::string &error)
{
    // Goes channel by channel, so the sample named is the first of the lowest channel: with a NaN
    // at sample 9 of channel 1 and another at sample 2 of channel 2, sample 9 of channel 1 is
    // reported. Both numbers count from 1.
    for (size_t c = 0; c < data.channels.size(); ++c) {
        const float *s = data.channels[c].samples.get();
        for (int32_t i = 0; i < data.count; ++i) {
            if (!std::isfinite(s[i])) {
                error = "sample " + std::to_string(i + 1) +
                    (data.channels.size() > 1 ? " of channel " + std::to_string(c + 1) : std::string()) + " is " +
                    (std::isnan(s[i]) ? "not a number (NaN)" : "infinite") +
                    (data.format == WaveFormat::Wav || data.format == WaveFormat::F32 ? " (after the gain)" : "");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

const char *FormatName(WaveFormat format)
{
    return kNames[int(format)];
}

// The match is exact and minds the case; "auto" is accepted like the rest, and format is left
// untouched when nothing matches.
bool ParseFormatName(std::string_view name, WaveFormat &format)
{
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) {
            format = WaveFormat(i);
            return true;
        }
    }
    return false;
}

WaveFormat DetectFormat(const char *path)
{
    std::string ext = Extension(path);
    if (ext == "wav")
        return WaveFormat::Wav;
    if (ext == "npy")
        return WaveFormat::Npy;
    if (ext == "f32")
        return WaveFormat::F32;
    if (ext == "i16")
        return WaveFormat::I16;
    if (ext == "csv" || ext == "txt")
        return WaveFormat::Text;
    std::string start = FileStart(path, 12);
    // The length is tested first because compare throws when its start lies past the string's end,
    // as offset 8 would in a file of a few bytes. Bytes 4 to 7, the RIFF size, are not looked at.
    if (start.size() >= 12 && (start.compare(0, 4, "RIFF") == 0 || start.compare(0, 4, "RF64") == 0) &&
        start.compare(8, 4, "WAVE") == 0)
        return WaveFormat::Wav;
    if (start.compare(0, 6, "\x93NUMPY") == 0)
        return WaveFormat::Npy;
    return WaveFormat::Text;
}

Outcome ReadFormatFile(const char *path, const FormatOptions &options, FormatData &data)
{
    data = FormatData();
    data.format = options.format == WaveFormat::Auto ? DetectFormat(path) : options.format;
    Outcome outcome;
    bool finite = true;  // every sample read, as far as the reader checked
    if (data.format == WaveFormat::Text) {
        outcome = ReadText(path, options.visitor, data);
    } else if (data.format == WaveFormat::Wav) {
        outcome.reason = ReadWav(path, options.gain, options.visitor, data, finite, outcome.detail);
    } else if (data.format == WaveFormat::Csv) {
        ReadableFile file;
        outcome.reason = file.Open(path);
        // The CSV reader takes a file already open, so it runs only if Open left no reason in
        // outcome.
        if (outcome)
            outcome.reason = ReadCsvFile(file, options.visitor, data, outcome.detail);
    } else {
        outcome.reason = data.format == WaveFormat::Npy
            ? ReadNpy(path, options.visitor, data, finite, outcome.detail)
            : ReadRaw(path, data.format, options.gain, options.visitor, data, finite, outcome.detail);
    }
    // The one pass over the samples that refuses the first non-finite one, where the reading found one.
    if (outcome && !finite && !AllFinite(data, outcome.detail))
        outcome.reason = Reason::BadFormat;
    if (outcome.reason == Reason::CannotOpen) {
        // The exact reason, as for the console's text; none where it has come to open since.
        if (Outcome why = WhyCannotOpen(path); !why)
            outcome = why;
    }
    // A reader may have failed with channels partly filled, so all of data is dropped; the format
    // is put back so that the caller can still tell what the file was read as.
    if (!outcome) {
        WaveFormat format = data.format;
        data = FormatData();
        data.format = format;
    }
    return outcome;
}

// Gives "auto, text, csv, wav, npy, f32 or i16", growing with the table.
std::string FormatNameList()
{
    std::string list;
    for (size_t i = 0; i < std::size(kNames); ++i)
        list += std::string(i == 0 ? "" : i + 1 == std::size(kNames) ? " or " : ", ") + kNames[i];
    return list;
}

// Names are tried before numbers, so under a header of "2,1" the column "1" is the second one. Of
// equal names the first wins, and an empty column matches nothing, not even a channel without a
// name.
int FindChannel(const FormatData &data, std::string_view column, std::string &error)
{
    for (size_t c = 0; c < data.channels.size(); ++c) {
        if (!column.empty() && data.channels[c].name == column)
            return int(c);
    }
    int n = 0;
    // At most five digits keep n within 99999, so the sum below cannot overflow an int. Signs and
    // spaces make it no number, while leading zeros pass: "007" is column 7.
    bool number = !column.empty() && column.size() < 6 &&
        std::all_of(column.begin(), column.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (number) {
        for (char ch : column)
            n = n * 10 + (ch - '0');
        if (n >= 1 && size_t(n) <= data.channels.size())
            return n - 1;
    }
    std::string names;
    for (const auto &channel : data.channels) {
        if (!channel.name.empty())
            names += (names.empty() ? "" : ", ") + channel.name;
    }
    // For two columns named a and b, asking for 5 gives "no column 5: the file has 2 columns, a,
    // b, or their numbers from 1".
    error = "no column " + std::string(column) + ": the file has " + std::to_string(data.channels.size()) +
        (data.channels.size() == 1 ? " column" : " columns") +
        (names.empty() ? std::string(", numbered from 1") : ", " + names + ", or their numbers from 1");
    return -1;
}
