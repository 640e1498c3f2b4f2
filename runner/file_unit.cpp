// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_unit.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string_view>

#include "converter.h"
#include "narrowed.h"

namespace {

bool Space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// A letter of a unit: ASCII, or a byte of the micro sign or the Greek mu in UTF-8.
bool UnitByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xC2 || c == 0xB5 || c == 0xCE || c == 0xBC;
}

// The unit after the line's leading number, or empty when it has none (or
// no number); `number` is the number as written.
std::string_view UnitOfLine(std::string_view line, std::string_view &number)
{
    size_t i = 0, n = line.size();
    while (i < n && Space(line[i]))
        ++i;
    size_t start = i;
    if (i < n && (line[i] == '+' || line[i] == '-'))
        ++i;
    size_t digits = 0;
    for (; i < n && Digit(line[i]); ++i)
        ++digits;
    if (i < n && line[i] == '.')
        for (++i; i < n && Digit(line[i]); ++i)
            ++digits;
    if (!digits) {
        number = {};
        return {};
    }
    // An exponent only where digits follow its letter and sign: 5dB is 5 in dB.
    if (i < n && (line[i] == 'e' || line[i] == 'E' || line[i] == 'd' || line[i] == 'D')) {
        size_t j = i + 1;
        if (j < n && (line[j] == '+' || line[j] == '-'))
            ++j;
        if (j < n && Digit(line[j])) {
            while (j < n && Digit(line[j]))
                ++j;
            i = j;
        }
    }
    number = line.substr(start, i - start);
    while (i < n && Space(line[i]))
        ++i;
    size_t from = i;
    while (i < n && UnitByte(static_cast<unsigned char>(line[i])))
        ++i;
    return line.substr(from, i - from);
}

}  // namespace

TextLines ScanTextLines(const std::string &path, const std::string &unit, const Range &range)
{
    TextLines found;
    std::ifstream in(path, std::ios::binary);
    std::string line, digits;
    for (int64_t number = 1; std::getline(in, line); ++number) {
        std::string_view written;
        std::string_view lineUnit = UnitOfLine(line, written);
        if (!lineUnit.empty() && lineUnit != unit && !found.foreignLine) {
            found.foreignLine = number;
            found.foreignUnit = std::string(lineUnit);
        }
        if (written.empty())
            continue;
        // from_chars reads no leading +, nor d as an exponent.
        digits.assign(written.substr(written[0] == '+' ? 1 : 0));
        for (char &c : digits)
            if (c == 'd' || c == 'D')
                c = 'e';
        double exact = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), exact);
        if (error != std::errc() || !std::isfinite(exact))
            continue;
        float taken = static_cast<float>(exact);
        if (!std::isfinite(taken))
            continue;
        if (Narrowed(range, exact, taken))
            ++found.narrowed;
    }
    return found;
}
