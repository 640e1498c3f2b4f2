// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "json_string.h"
#include "ranges.h"

namespace {

// The shortest text that reads back as the same number, in the C locale.
template <typename T>
std::string Shortest(T v)
{
    // The shortest form of a double takes at most 24 characters, so 64 always suffice. to_chars
    // writes no terminating NUL, hence the string ends at the pointer it returns.
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// A file of no samples has no minimum, maximum or mean: "none" rather than
// a NaN that a script would take for a number.
template <typename T>
std::string TextValue(T v)
{
    // Only NaN becomes "none"; an infinity passes through and prints as "inf".
    return std::isnan(v) ? std::string("none") : Shortest(v);
}

// JSON has no NaN or infinity; null stands for either.
template <typename T>
std::string JsonValue(T v)
{
    // T stays float for a float, so 0.1f prints as 0.1 and not as the longer digits of its double
    // value.
    return std::isfinite(v) ? Shortest(v) : std::string("null");
}

// Line numbers count from 1; 0 stands for none.
std::string CensusText(const WaveformCensus &c)
{
    // Starts with a line feed because the line it follows in FiguresText has none, and ends with
    // the one that closes the block.
    return "\nnot_numbers: " + std::to_string(c.notNumbers) +
        "\nfirst_not_number_line: " + std::to_string(c.firstNotNumberLine) +
        "\ntrailing_text: " + std::to_string(c.trailingText) +
        "\nfirst_trailing_text_line: " + std::to_string(c.firstTrailingTextLine) +
        "\nnul_bytes: " + std::to_string(c.nulBytes) + "\nbinary: " + (c.binary ? "yes" : "no") + "\n";
}

// The members continue an object already begun: the leading comma follows the caller's last
// member, and the closing brace is left to the caller.
std::string CensusJson(const WaveformCensus &c)
{
    return ", \"not_numbers\": " + std::to_string(c.notNumbers) +
        ", \"first_not_number_line\": " + std::to_string(c.firstNotNumberLine) +
        ", \"trailing_text\": " + std::to_string(c.trailingText) +
        ", \"first_trailing_text_line\": " + std::to_string(c.firstTrailingTextLine) +
        ", \"nul_bytes\": " + std::to_string(c.nulBytes) + ", \"binary\": " + (c.binary ? "true" : "false");
}

}  // namespace

std::string FiguresText(const FileFigures &file)
{
    if (!file.error.isEmpty())
        return {};
    const WaveformStats &s = file.stats;
    return "file: " + file.path.toStdString() + "\nsamples: " + std::to_string(s.samples) +
        "\nmin: " + TextValue(s.min) + "\nmax: " + TextValue(s.max) + "\nmean: " + TextValue(s.mean) +
        "\nduration_s: " + Shortest(s.durationS) + "\nlost: " + std::to_string(s.lost) +
        "\noutside: " + std::to_string(s.outside) + CensusText(file.census);
}

// rangeIndex must be a valid entry of kOutputRanges, as it is used unchecked here and in RangeAt;
// the -1 that RangeIndexOfCode can return must not reach it.
std::string FiguresJson(const std::vector<FileFigures> &files, double clockUs, int rangeIndex)
{
    const Range &range = RangeAt(rangeIndex);
    // Already quoted and escaped, so it is inserted as it stands, both for the range and for each
    // file.
    std::string unit = JsonString(UnitOf(range));
    std::string out = "{\n  \"clock_us\": " + Shortest(clockUs) +
        ",\n  \"range\": {\"code\": " + std::to_string(range.code) +
        ", \"label\": " + JsonString(kOutputRanges[rangeIndex].label) + ", \"low\": " + Shortest(range.low) +
        ", \"high\": " + Shortest(range.high) + ", \"unit\": " + unit + "},\n  \"files\": [";
    for (size_t i = 0; i < files.size(); ++i) {
        const FileFigures &f = files[i];
        // The comma goes before every entry but the first, so none trails after the last, which
        // JSON forbids.
        out += i ? ",\n    {" : "\n    {";
        out += "\"path\": " + JsonString(f.path.toStdString());
        // A file that could not be read keeps its place in the array with its path and error
        // alone, so entries still match the files by position. Its figures are left out, as their
        // zeros would pass for results.
        if (!f.error.isEmpty()) {
            out += ", \"error\": " + JsonString(f.error.toStdString()) + "}";
            continue;
        }
        const WaveformStats &s = f.stats;
        out += ", \"samples\": " + std::to_string(s.samples) + ", \"unit\": " + unit +
            ", \"min\": " + JsonValue(s.min) + ", \"max\": " + JsonValue(s.max) + ", \"mean\": " + JsonValue(s.mean) +
            ", \"duration_s\": " + JsonValue(s.durationS) + ", \"lost\": " + std::to_string(s.lost) +
            ", \"outside\": " + std::to_string(s.outside) + CensusJson(f.census) + "}";
    }
    // With no files the array closes on the same line, as "files": [].
    return out + (files.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
