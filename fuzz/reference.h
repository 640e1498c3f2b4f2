// SPDX-License-Identifier: GPL-3.0-or-later
// A second, deliberately plain reading of waveform files, written for the
// fuzz targets alone and sharing no code with the loader: lines split the way
// text mode splits them, and each line's value through the C library's strtod.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// The value of one line: the longest prefix of the form
//   [space, tab, CR, VT, FF]* [+-]? (digits [. digits?] | . digits) ([eEdD] [+-]? digits)?
// converted by strtod (d and D read as e), then rounded to float; 0 when the
// line has no such prefix. The fuzz programs never leave the C locale.
inline float LineValue(std::string_view line)
{
    auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    auto is = [&](size_t i, std::string_view set) { return i < line.size() && set.find(line[i]) != set.npos; };
    size_t i = 0;
    while (is(i, std::string_view(" \t\r\v\f", 5)))
        ++i;
    size_t start = i;
    if (is(i, "+-"))
        ++i;
    size_t digits = 0;
    while (digit(i))
        ++i, ++digits;
    if (is(i, "."))
        for (++i; digit(i); ++i)
            ++digits;
    if (digits == 0)
        return 0.0f;
    size_t end = i;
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

}  // namespace reference
