// SPDX-License-Identifier: GPL-3.0-or-later
// A second, deliberately plain reading of waveform files, written for the
// fuzz targets alone and sharing no code with the loader: lines split the way
// text mode splits them, and each line's value through the C library's strtod.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// The number at the start of a line: the longest prefix of the form
//   [space, tab, CR, VT, FF]* [+-]? (digits [. digits?] | . digits) ([eEdD] [+-]? digits)?
// False when the line has none; otherwise the number is line[start, end).
inline bool NumberAt(std::string_view line, size_t &start, size_t &end)
{
    auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    auto is = [&](size_t i, std::string_view set) { return i < line.size() && set.find(line[i]) != set.npos; };
    size_t i = 0;
    while (is(i, std::string_view(" \t\r\v\f", 5)))
        ++i;
    start = i;
    if (is(i, "+-"))
        ++i;
    size_t digits = 0;
    while (digit(i))
        ++i, ++digits;
    if (is(i, "."))
        for (++i; digit(i); ++i)
            ++digits;
    if (digits == 0)
        return false;
    end = i;
    if (is(i, "eEdD")) {
        size_t j = i + 1;
        if (is(j, "+-"))
            ++j;
        if (digit(j)) {
            while (digit(j))
                ++j;
            end = j;
        }
    }
    return true;
}

// The value of one line: its number converted by strtod (d and D read as
// e), then rounded to float; 0 when the line has none. The fuzz programs
// never leave the C locale.
inline float LineValue(std::string_view line)
{
    size_t start, end;
    if (!NumberAt(line, start, end))
        return 0.0f;
    std::string number(line.substr(start, end - start));
    for (char &c : number)
        if (c == 'd' || c == 'D')
            c = 'e';
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

// The lines of a file's bytes as text mode reads them: the first 0x1A ends
// the file, LF ends a line and a CR right before it goes with it, a lone CR
// stays, and text after the last LF is one more line.
inline std::vector<std::string_view> Lines(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (lf != bytes.npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        bytes = lf == bytes.npos ? std::string_view() : bytes.substr(lf + 1);
    }
    return lines;
}

// What a file holds beside its values, as the loader's census counts it.
struct Census {
    int64_t notNumbers = 0, firstNotNumberLine = 0;
    int64_t trailingText = 0, firstTrailingTextLine = 0;
    int64_t nulBytes = 0;
    bool binary = false;
};

// Whether the text after a line's number is only white space around at
// most one unit: ASCII letters and the micro sign in either of its UTF-8
// forms (C2 B5, CE BC).
inline bool PlainTail(std::string_view tail)
{
    std::string_view space(" \t\r\v\f", 5);
    size_t first = tail.find_first_not_of(space);
    if (first == tail.npos)
        return true;
    tail = tail.substr(first, tail.find_last_not_of(space) + 1 - first);
    for (size_t i = 0; i < tail.size();) {
        char c = tail[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            i += 1;
        else if (tail.substr(i, 2) == "\xc2\xb5" || tail.substr(i, 2) == "\xce\xbc")
            i += 2;
        else
            return false;
    }
    return true;
}

inline Census CensusOf(std::string_view bytes)
{
    Census census;
    std::vector<std::string_view> lines = Lines(bytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t start, end;
        if (!NumberAt(lines[i], start, end)) {
            if (census.notNumbers++ == 0)
                census.firstNotNumberLine = int64_t(i) + 1;
        } else if (!PlainTail(lines[i].substr(end))) {
            if (census.trailingText++ == 0)
                census.firstTrailingTextLine = int64_t(i) + 1;
        }
    }
    std::string_view text = bytes.substr(0, bytes.find('\x1a'));
    for (char c : text)
        census.nulBytes += c == '\0';
    for (unsigned char c : text.substr(0, 65536))
        census.binary |= (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') || c == 0x7f;
    return census;
}

}  // namespace reference
