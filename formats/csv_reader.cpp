// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits a line at sep into fields, trimmed; a field that begins with a
// quote (after white space) runs to its closing quote, `""` a quote inside.
// False for a quote left open, or text between a closing quote and the
// separator.
bool SplitFields(std::string_view line, char sep, std::vector<std::string> &fields)
{
    fields.clear();
    size_t i = 0;
    for (;;) {
        while (i < line.size() && line[i] != sep && IsSpace(line[i]))
            ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i];
            }
            while (i < line.size() && line[i] != sep && IsSpace(line[i]))
                ++i;
            if (i < line.size() && line[i] != sep)
                return false;
        } else {
            size_t end = std::min(line.find(sep, i), line.size());
            field = Trim(line.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size())
            return true;
        ++i;  // the separator
    }
}

// A field that reads as a number with a decimal comma: digits, a comma, digits.
bool DecimalComma(std::string_view f)
{
    f = Trim(f);
    if (!f.empty() && (f[0] == '+' || f[0] == '-'))
        f.remove_prefix(1);
    size_t comma = f.find(',');
    if (comma == f.npos || comma == 0 || comma + 1 == f.size())
        return false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (i != comma && !IsDigit(f[i]))
            return false;
    }
    return true;
}

bool WholeNumber(std::string_view f, bool sign)
{
    if (sign && !f.empty() && (f[0] == '+' || f[0] == '-'))
        f.remove_prefix(1);
    if (f.empty())
        return false;
    for (char c : f) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

std::string Quoted(std::string_view s)
{
    // Enough of a field to recognise it; a line of a binary file may be long.
    constexpr size_t kShown = 40;
    std::string out = "\"";
    for (char c : s.substr(0, kShown))
        out += (unsigned char)c < 0x20 || c == 0x7f ? '?' : c;
    return out + (s.size() > kShown ? "...\"" : "\"");
}

}  // namespace

bool CsvNumber(std::string_view f, double &value)
{
    size_t i = 0;
    bool plus = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) {
        plus = f[i] == '+';
        ++i;
    }
    // The power of ten of the first digit that is not zero, for a value
    // beyond a double's range: leading is where that digit stands.
    int64_t digits = 0, whole = 0, leadingZeros = 0;
    bool nonZero = false;
    while (i < f.size() && IsDigit(f[i])) {
        nonZero = nonZero || f[i] != '0';
        whole += nonZero;
        ++i, ++digits;
    }
    if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && IsDigit(f[i])) {
            nonZero = nonZero || f[i] != '0';
            leadingZeros += !nonZero;
            ++i, ++digits;
        }
    }
    if (digits == 0)
        return false;
    int64_t exponent = 0;
    if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        bool negative = i < f.size() && f[i] == '-';
        if (i < f.size() && (f[i] == '+' || f[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        constexpr int64_t kSaturated = int64_t(1) << 40;  // far beyond any double, far from overflow
        while (i < f.size() && IsDigit(f[i])) {
            exponent = std::min(kSaturated, exponent * 10 + (f[i] - '0'));
            ++i, ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
        exponent = negative ? -exponent : exponent;
    }
    if (i != f.size())
        return false;
    // from_chars takes no plus sign; a huge exponent is out of its range.
    const char *first = f.data() + (plus ? 1 : 0);
    auto [end, ec] = std::from_chars(first, f.data() + f.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double one way or the other, by the value's size and not
        // the exponent's sign (1000e-1 is large, 0.0001e3 small): too
        // small is zero of the sign, too large beyond any float.
        bool negative = f[0] == '-';
        int64_t leading = whole > 0 ? exponent + whole - 1 : exponent - leadingZeros - 1;
        bool tiny = !nonZero || leading < 0;
        value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return ec == std::errc() && end == f.data() + f.size();
}

namespace {

char SeparatorOf(std::string_view line)
{
    return line.find('\t') != line.npos ? '\t' : line.find(';') != line.npos ? ';' : ',';
}

}  // namespace

bool ParseCsv(std::string_view text, CsvTable &table, std::string &error)
{
    table = CsvTable();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    char sep = 0;
    size_t width = 0;
    bool first = true;
    std::vector<std::string> fields;
    int64_t lineNo = 0;
    auto skip = [&] {
        if (table.skippedLines++ == 0)
            table.firstSkippedLine = lineNo;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == text.npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view content = Trim(line);
        if (content.empty() || content[0] == '#') {
            skip();
            continue;
        }
        if (first) {
            sep = SeparatorOf(line);
        }
        if (!SplitFields(line, sep, fields)) {
            error = "line " + std::to_string(lineNo) + " has a quote that is not closed, or text after a closing quote";
            return false;
        }
        if (first) {
            first = false;
            width = fields.size();
            bool header = false;
            double v;
            for (const auto &f : fields)
                header = header || !CsvNumber(f, v);
            if (sep == ',' && !header && fields.size() == 2 && WholeNumber(fields[0], true) &&
                WholeNumber(fields[1], false)) {
                error = "line " + std::to_string(lineNo) + " reads " + Quoted(line) +
                    ", which looks like a number with a decimal comma: write a full stop as the decimal point "
                    "(or give the columns a header line)";
                return false;
            }
            table.columns.resize(width);
            table.names.resize(width);
            if (header) {
                for (size_t c = 0; c < width; ++c) {
                    if (DecimalComma(fields[c])) {
                        error = "line " + std::to_string(lineNo) + " column " + std::to_string(c + 1) + " reads " +
                            Quoted(fields[c]) + ": a decimal comma is not read, write a full stop";
                        return false;
                    }
                    table.names[c] = fields[c];
                }
                skip();
                continue;
            }
        }
        if (fields.size() != width) {
            error = "line " + std::to_string(lineNo) + " has " + std::to_string(fields.size()) + " fields, not " +
                std::to_string(width) + " as the first line" +
                (sep == ',' ? " (a decimal comma splits a number in two: write a full stop)" : "");
            return false;
        }
        if (table.columns[0].size() >= size_t(std::numeric_limits<int32_t>::max())) {
            error = "more than " + std::to_string(std::numeric_limits<int32_t>::max()) + " rows";
            return false;
        }
        for (size_t c = 0; c < width; ++c) {
            double v;
            if (!CsvNumber(fields[c], v)) {
                error = "line " + std::to_string(lineNo) + " column " + std::to_string(c + 1) + " reads " +
                    Quoted(fields[c]) +
                    (DecimalComma(fields[c])    ? ": a decimal comma is not read, write a full stop"
                            : fields[c].empty() ? ": an empty field, no number"
                                                : ": not a number");
                return false;
            }
            auto value = float(v);
            if (!std::isfinite(value)) {
                error = "line " + std::to_string(lineNo) + " column " + std::to_string(c + 1) + " reads " +
                    Quoted(fields[c]) + ": beyond the range of a float";
                return false;
            }
            table.columns[c].push_back(value);
        }
    }
    if (table.columns.empty()) {
        table.columns.resize(1);
        table.names.resize(1);
    }
    return true;
}
