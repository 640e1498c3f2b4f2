// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "csv_reader.h"
#include "file_bytes.h"
#include "npy_reader.h"
#include "wav_reader.h"

namespace {

constexpr const char *kNames[] = {"auto", "text", "csv", "wav", "npy", "f32", "i16"};

std::string Extension(const char *path)
{
    std::string_view p(path);
    size_t slash = p.rfind('/');
    std::string_view name = slash == p.npos ? p : p.substr(slash + 1);
    size_t dot = name.rfind('.');
    std::string ext(dot == name.npos ? std::string_view() : name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool NewChannel(FormatChannel &channel, size_t count)
{
    channel.samples.reset(new (std::nothrow) float[count]);
    return channel.samples != nullptr;
}

Outcome ReadText(const char *path, FormatData &data)
{
    FormatChannel channel;
    int32_t count = 0;
    Outcome outcome = ReadWaveformFile(path, channel.samples, count, &data.skipped.census);
    if (!outcome)
        return outcome;
    data.count = count;
    data.channels.push_back(std::move(channel));
    return {};
}

Reason ReadCsv(const std::string &bytes, FormatData &data, std::string &error)
{
    CsvTable table;
    try {
        if (!ParseCsv(bytes, table, error))
            return Reason::BadFormat;
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    }
    data.count = int32_t(table.columns[0].size());
    data.channels.resize(table.columns.size());
    for (size_t c = 0; c < table.columns.size(); ++c) {
        data.channels[c].name = table.names[c];
        if (!NewChannel(data.channels[c], table.columns[c].size()))
            return Reason::NoMemory;
        std::copy(table.columns[c].begin(), table.columns[c].end(), data.channels[c].samples.get());
        std::vector<float>().swap(table.columns[c]);  // the copy's memory back at once
    }
    data.skipped.lines = table.skippedLines;
    data.skipped.firstLine = table.firstSkippedLine;
    return Reason::None;
}

Reason ReadNpy(const std::string &bytes, FormatData &data, std::string &error)
{
    NpyArray array;
    if (!ParseNpy(bytes, array, error))
        return Reason::BadFormat;
    data.count = int32_t(array.rows);
    data.channels.resize(size_t(array.columns));
    for (int64_t c = 0; c < array.columns; ++c) {
        if (!NewChannel(data.channels[size_t(c)], size_t(array.rows)))
            return Reason::NoMemory;
        float *out = data.channels[size_t(c)].samples.get();
        for (int64_t r = 0; r < array.rows; ++r)
            out[r] = float(NpyValue(bytes, array, r, c));
    }
    return Reason::None;
}

Reason ReadRaw(const std::string &bytes, WaveFormat format, double gain, FormatData &data, std::string &error)
{
    size_t itemSize = format == WaveFormat::F32 ? 4 : 2;
    if (bytes.size() % itemSize != 0) {
        error = "raw " + std::string(FormatName(format)) + " samples, but its " + std::to_string(bytes.size()) +
            " bytes end in the middle of one";
        return Reason::BadFormat;
    }
    size_t count = bytes.size() / itemSize;
    if (count > size_t(std::numeric_limits<int32_t>::max())) {
        error = "more than " + std::to_string(std::numeric_limits<int32_t>::max()) + " samples";
        return Reason::BadFormat;
    }
    data.channels.resize(1);
    if (!NewChannel(data.channels[0], count))
        return Reason::NoMemory;
    float *out = data.channels[0].samples.get();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (size_t i = 0; i < count; ++i, p += itemSize) {
        if (format == WaveFormat::F32) {
            uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            out[i] = float(double(f) * gain);
        } else {
            auto v = int16_t(uint16_t(p[0] | p[1] << 8));
            out[i] = float(v / 32768.0 * gain);
        }
    }
    data.count = int32_t(count);
    return Reason::None;
}

// A waveform is numbers the board can output: a NaN or infinity in a file
// (or made by the gain) is refused rather than passed on.
bool AllFinite(const FormatData &data, std::string &error)
{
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

std::string FormatNameList()
{
    std::string list;
    for (size_t i = 0; i < std::size(kNames); ++i)
        list += std::string(i == 0 ? "" : i + 1 == std::size(kNames) ? " or " : ", ") + kNames[i];
    return list;
}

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
    if (data.format == WaveFormat::Text) {
        outcome = ReadText(path, data);
    } else if (data.format == WaveFormat::Wav) {
        outcome.reason = ReadWav(path, options.gain, data, outcome.detail);
    } else {
        std::string bytes;
        outcome.reason = ReadFileBytes(path, bytes);
        if (outcome) {
            if (data.format == WaveFormat::Csv)
                outcome.reason = ReadCsv(bytes, data, outcome.detail);
            else if (data.format == WaveFormat::Npy)
                outcome.reason = ReadNpy(bytes, data, outcome.detail);
            else
                outcome.reason = ReadRaw(bytes, data.format, options.gain, data, outcome.detail);
        }
    }
    if (outcome && data.format != WaveFormat::Text && !AllFinite(data, outcome.detail))
        outcome.reason = Reason::BadFormat;
    if (outcome.reason == Reason::CannotOpen && outcome.detail.empty()) {
        // The exact reason, as for the console's text; none where it has come to open since.
        if (Outcome why = WhyCannotOpen(path); !why)
            outcome = why;
    }
    if (!outcome) {
        WaveFormat format = data.format;
        data = FormatData();
        data.format = format;
    }
    return outcome;
}

int FindChannel(const FormatData &data, std::string_view column, std::string &error)
{
    for (size_t c = 0; c < data.channels.size(); ++c) {
        if (!column.empty() && data.channels[c].name == column)
            return int(c);
    }
    int n = 0;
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
    error = "no column " + std::string(column) + ": the file has " + std::to_string(data.channels.size()) +
        (data.channels.size() == 1 ? " column" : " columns") +
        (names.empty() ? std::string(", numbered from 1") : ", " + names + ", or their numbers from 1");
    return -1;
}
