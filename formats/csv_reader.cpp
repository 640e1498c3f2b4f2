// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>

namespace {

// Turns separated text into columns of floats, refusing doubtful input with a message that names
// the line. ParseCsv cuts the text into lines, and the first line that is neither blank nor a
// comment fixes the separator, the number of fields and whether there is a header. SplitFields
// then cuts each content line, and CsvNumber decides both what makes a header and what each later
// field is worth. The decimal comma checks exist because such a number would otherwise pass as two
// columns or as a header. LF is not in the set below, since lines are already cut there.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Narrows the view without copying, so the result lives only as long as the text behind it.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The powers of ten that a double holds exactly.
constexpr double kExact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One record's fields: views into the text, or into strings of their own
// for quoted fields with a quote inside (a deque keeps them in place).
struct Fields {
    std::vector<std::string_view> views;
    std::deque<std::string> unquoted;

    void Clear()
    {
        views.clear();
        if (!unquoted.empty())
            unquoted.clear();
    }
};

// Splits the record that begins at pos into fields, trimmed; a field that
// begins with a quote (after white space) runs to its closing quote, over
// line feeds, `""` a quote inside. pos goes past the line feed that ends the
// record, or to the end; feeds counts every line feed passed. False for a
// quote left open, or text between a closing quote and the separator.
bool SplitRecord(std::string_view text, size_t &pos, char sep, Fields &fields, int64_t &feeds)
{
    fields.Clear();
    const size_t n = text.size();
    size_t i = pos;
    for (;;) {
        while (i < n && text[i] != sep && IsSpace(text[i]))
            ++i;
        if (i < n && text[i] == '"') {
            size_t start = ++i;
            bool doubled = false;
            for (;;) {
                const void *q = i < n ? std::memchr(text.data() + i, '"', n - i) : nullptr;
                if (!q)
                    return false;
                auto at = size_t(static_cast<const char *>(q) - text.data());
                if (at + 1 < n && text[at + 1] == '"') {
                    doubled = true;
                    i = at + 2;
                    continue;
                }
                std::string_view inside = text.substr(start, at - start);
                feeds += std::count(inside.begin(), inside.end(), '\n');
                if (doubled) {
                    std::string &own = fields.unquoted.emplace_back();
                    for (size_t k = 0; k < inside.size(); ++k) {
                        own += inside[k];
                        k += inside[k] == '"';  // the second of a pair
                    }
                    inside = own;
                }
                fields.views.push_back(inside);
                i = at + 1;
                break;
            }
            while (i < n && text[i] != sep && IsSpace(text[i]))
                ++i;
            if (i < n && text[i] != sep && text[i] != '\n')
                return false;
        } else {
            size_t end = i;
            while (end < n && text[end] != sep && text[end] != '\n')
                ++end;
            fields.views.push_back(Trim(text.substr(i, end - i)));
            i = end;
        }
        if (i >= n) {
            pos = n;
            return true;
        }
        if (text[i] == '\n') {
            pos = i + 1;
            ++feeds;
            return true;
        }
        ++i;  // the separator
    }
}

// Whether the line at pos is blank or a comment; end is where it ends (its
// line feed, or the text's end).
bool SkippedLine(std::string_view text, size_t pos, size_t &end)
{
    const void *lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    end = lf ? size_t(static_cast<const char *>(lf) - text.data()) : text.size();
    while (pos < end && IsSpace(text[pos]))
        ++pos;
    return pos == end || text[pos] == '#';
}

// A field that reads as a number with a decimal comma: digits, a comma, digits.
bool DecimalComma(std::string_view f)
{
    // True for `2,5` and `-2,5`; false for `,5`, `5,` and `1,2,3`, where the second comma fails
    // the digit test. A field can hold a comma only if it was quoted or the separator is another
    // character.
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

// With sign set, one leading + or - is allowed; a sign alone or an empty field is no number.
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
    // Control bytes become '?', so the quoted text cannot break up a one-line message.
    for (char c : s.substr(0, kShown))
        out += (unsigned char)c < 0x20 || c == 0x7f ? '?' : c;
    return out + (s.size() > kShown ? "...\"" : "\"");
}

// Tab goes before `;` and `;` before the comma, so `2,5;3,1` splits at the semicolon and each
// field keeps its comma for DecimalComma to find.
char SeparatorOf(std::string_view line)
{
    return line.find('\t') != line.npos ? '\t' : line.find(';') != line.npos ? ';' : ',';
}

std::string At(int64_t line, size_t column)
{
    return "line " + std::to_string(line) + " column " + std::to_string(column + 1) + " reads ";
}

std::string NotClosed(int64_t line)
{
    return "line " + std::to_string(line) + " has a quote that is not closed, or text after a closing quote";
}

}  // namespace

bool CsvNumber(std::string_view f, double &value)
{
    size_t i = 0;
    bool plus = false, minus = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) {
        plus = f[i] == '+';
        minus = f[i] == '-';
        ++i;
    }
    // The power of ten of the first digit that is not zero, for a value
    // beyond a double's range: leading is where that digit stands.
    int64_t digits = 0, fraction = 0, whole = 0, leadingZeros = 0;
    uint64_t mantissa = 0;  // of up to 15 digits, for the short way below
    bool nonZero = false;
    while (i < f.size() && IsDigit(f[i])) {
        nonZero = nonZero || f[i] != '0';
        whole += nonZero;
        mantissa = mantissa * 10 + uint64_t(f[i] - '0');
        ++i, ++digits;
    }
    if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && IsDigit(f[i])) {
            nonZero = nonZero || f[i] != '0';
            leadingZeros += !nonZero;
            mantissa = mantissa * 10 + uint64_t(f[i] - '0');
            ++i, ++digits, ++fraction;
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
    // The short way, as correct as the library's: both operands exact, so
    // one correctly rounded operation.
    int64_t scale = exponent - fraction;
    if (digits <= 15 && scale >= -22 && scale <= 22) {
        auto exact = double(mantissa);
        value = scale < 0 ? exact / kExact[-scale] : exact * kExact[scale];
        value = minus ? -value : value;
        return true;
    }
    // from_chars takes no plus sign; a huge exponent is out of its range.
    const char *first = f.data() + (plus ? 1 : 0);
    auto [end, ec] = std::from_chars(first, f.data() + f.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double one way or the other, by the value's size and not
        // the exponent's sign (1000e-1 is large, 0.0001e3 small): too
        // small is zero of the sign, too large beyond any float.
        int64_t leading = whole > 0 ? exponent + whole - 1 : exponent - leadingZeros - 1;
        bool tiny = !nonZero || leading < 0;
        value = tiny ? (minus ? -0.0 : 0.0) : (minus ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return ec == std::errc() && end == f.data() + f.size();
}

CsvStartOutcome CsvStart(std::string_view text, bool whole, CsvLayout &layout, std::string &error)
{
    layout = CsvLayout();
    if (!whole && text.size() < 3)
        return CsvStartOutcome::NeedsMore;
    size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    int64_t line = 1;
    size_t end;
    for (;; ++line) {
        if (pos >= text.size()) {
            layout.rest = text.size();
            layout.restLine = line;
            return whole ? CsvStartOutcome::Done : CsvStartOutcome::NeedsMore;
        }
        bool skipped = SkippedLine(text, pos, end);
        if (end == text.size() && !whole)
            return CsvStartOutcome::NeedsMore;  // the line may go on
        if (!skipped)
            break;
        if (layout.skippedLines++ == 0)
            layout.firstSkippedLine = line;
        pos = end + 1;
    }
    std::string_view first = text.substr(pos, end - pos);
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    layout.separator = SeparatorOf(first);
    Fields fields;
    size_t record = pos;
    int64_t feeds = 0;
    bool split = SplitRecord(text, pos, layout.separator, fields, feeds);
    if (!whole && (!split || pos == text.size()))
        return CsvStartOutcome::NeedsMore;  // the record may go on
    if (!split) {
        error = NotClosed(line);
        return CsvStartOutcome::Refused;
    }
    layout.width = fields.views.size();
    layout.names.assign(layout.width, std::string());
    bool header = false;
    double v;
    for (std::string_view f : fields.views)
        header = header || !CsvNumber(f, v);
    if (!header) {
        if (layout.separator == ',' && layout.width == 2 && WholeNumber(fields.views[0], true) &&
            WholeNumber(fields.views[1], false)) {
            error = "line " + std::to_string(line) + " reads " + Quoted(first) +
                ", which looks like a number with a decimal comma: write a full stop as the decimal point "
                "(or give the columns a header line)";
            return CsvStartOutcome::Refused;
        }
        // The first row: read with the rest.
        layout.rest = record;
        layout.restLine = line;
        return CsvStartOutcome::Done;
    }
    for (size_t c = 0; c < layout.width; ++c) {
        if (DecimalComma(fields.views[c])) {
            error = At(line, c) + Quoted(fields.views[c]) + ": a decimal comma is not read, write a full stop";
            return CsvStartOutcome::Refused;
        }
        layout.names[c] = fields.views[c];
    }
    if (layout.skippedLines++ == 0)
        layout.firstSkippedLine = line;
    layout.rest = pos;
    layout.restLine = line + feeds;
    return CsvStartOutcome::Done;
}

CsvPiece CsvRows(std::string_view text, int64_t firstLine, const CsvLayout &layout, float *const *columns,
    int64_t maxRows, const CsvExact &exact)
{
    CsvPiece piece;
    Fields fields;
    const size_t width = layout.width;
    const char sep = layout.separator;
    int64_t line = firstLine;
    auto refuse = [&](std::string why) {
        piece.refused = true;
        piece.error = std::move(why);
        return piece;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end;
        if (SkippedLine(text, pos, end)) {
            if (piece.skippedLines++ == 0)
                piece.firstSkippedLine = line;
            pos = end + 1;
            ++line;
            continue;
        }
        int64_t feeds = 0;
        if (!SplitRecord(text, pos, sep, fields, feeds))
            return refuse(NotClosed(line));
        if (fields.views.size() != width) {
            return refuse("line " + std::to_string(line) + " has " + std::to_string(fields.views.size()) +
                " fields, not " + std::to_string(width) + " as the first line" +
                (sep == ',' ? " (a decimal comma splits a number in two: write a full stop)" : ""));
        }
        if (piece.rows >= maxRows)
            return refuse(std::string());
        for (size_t c = 0; c < width; ++c) {
            std::string_view f = fields.views[c];
            double v;
            if (!CsvNumber(f, v)) {
                return refuse(At(line, c) + Quoted(f) +
                    (DecimalComma(f)    ? ": a decimal comma is not read, write a full stop"
                            : f.empty() ? ": an empty field, no number"
                                        : ": not a number"));
            }
            auto value = float(v);
            if (!std::isfinite(value))
                return refuse(At(line, c) + Quoted(f) + ": beyond the range of a float");
            if (columns)
                columns[c][piece.rows] = value;
            if (exact)
                exact(piece.rows, c, v);
        }
        ++piece.rows;
        line += feeds;
    }
    return piece;
}

CsvQuoting CsvStep(CsvQuoting s, char c, char separator)
{
    using Q = CsvQuoting;
    switch (s) {
    case Q::LineStart:
        if (c == '\n' || IsSpace(c))
            return Q::LineStart;
        if (c == '#')
            return Q::Comment;
        return c == '"' ? Q::Quoted : c == separator ? Q::Before : Q::Plain;
    case Q::Comment: return c == '\n' ? Q::LineStart : Q::Comment;
    case Q::Before:
        if (c == '\n')
            return Q::LineStart;
        if (c == separator || IsSpace(c))
            return Q::Before;
        return c == '"' ? Q::Quoted : Q::Plain;
    case Q::Plain: return c == '\n' ? Q::LineStart : c == separator ? Q::Before : Q::Plain;
    case Q::Quoted: return c == '"' ? Q::Closed : Q::Quoted;
    case Q::Closed:
        if (c == '"')
            return Q::Quoted;  // a quote inside, written twice
        [[fallthrough]];
    case Q::After:
        if (c == '\n')
            return Q::LineStart;
        if (c == separator)
            return Q::Before;
        return IsSpace(c) ? Q::After : Q::Refused;
    case Q::Refused: break;
    }
    return Q::Refused;
}

bool ParseCsv(std::string_view text, CsvTable &table, std::string &error)
{
    table = CsvTable();
    CsvLayout layout;
    if (CsvStart(text, true, layout, error) != CsvStartOutcome::Done)
        return false;
    table.skippedLines = layout.skippedLines;
    table.firstSkippedLine = layout.firstSkippedLine;
    if (layout.width == 0) {
        table.columns.resize(1);
        table.names.resize(1);
        return true;
    }
    std::string_view rest = text.substr(layout.rest);
    // At most a row a line; the vectors cut back to what there was after.
    auto lines = int64_t(std::count(rest.begin(), rest.end(), '\n')) + 1;
    int64_t most = std::numeric_limits<int32_t>::max();
    table.names = layout.names;
    table.columns.resize(layout.width);
    std::vector<float *> columns;
    for (auto &column : table.columns) {
        column.resize(size_t(std::min(lines, most)));
        columns.push_back(column.data());
    }
    CsvPiece piece = CsvRows(rest, layout.restLine, layout, columns.data(), most);
    if (piece.refused) {
        error = piece.error.empty() ? "more than " + std::to_string(most) + " rows" : piece.error;
        return false;
    }
    for (auto &column : table.columns)
        column.resize(size_t(piece.rows));
    if (table.skippedLines == 0)
        table.firstSkippedLine = piece.firstSkippedLine;
    table.skippedLines += piece.skippedLines;
    return true;
}
