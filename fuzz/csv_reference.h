// SPDX-License-Identifier: GPL-3.0-or-later
// A second, deliberately plain reading of CSV text, written for the fuzz
// target alone and sharing no code with the formats' reader: a line looked
// at whole for whether it is blank or a comment, else its record cut into
// fields by a small state machine over the text (on over line feeds in
// quotes), and each number through the C library's strtod (in the C
// locale, the fuzzer's own) after a check of the characters it may hold.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace csv_reference {

struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<float>> columns;
    int64_t skipped = 0;
    int64_t firstSkipped = 0;
};

inline bool Space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string Trimmed(std::string s)
{
    size_t a = 0, b = s.size();
    while (a < b && Space(s[a]))
        ++a;
    while (b > a && Space(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A number: only these characters, a digit among them, all of it taken by
// strtod.
inline bool Number(const std::string &f, double &v)
{
    if (f.empty() || f.find_first_not_of("0123456789+-.eE") != f.npos || f.find_first_of("0123456789") == f.npos)
        return false;
    // An exponent's digits must follow it; strtod would stop before the e.
    char *end = nullptr;
    v = std::strtod(f.c_str(), &end);
    return end == f.c_str() + f.size();
}

inline bool Digits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == s.npos;
}

inline bool DecimalComma(std::string f)
{
    f = Trimmed(f);
    if (!f.empty() && (f[0] == '-' || f[0] == '+'))
        f.erase(0, 1);
    size_t comma = f.find(',');
    return comma != f.npos && Digits(std::string_view(f).substr(0, comma)) &&
        Digits(std::string_view(f).substr(comma + 1));
}

// A record's fields from text[at], by a state machine of four states:
// before a field, in a plain one, in a quoted one, after its quote. The
// record ends at a line feed outside quotes, past which at then stands, or
// at the text's end; feeds counts the line feeds it takes.
inline bool Fields(const std::string &text, size_t &at, char sep, std::vector<std::string> &out, int64_t &feeds)
{
    enum { Before, Plain, Quoted, After } state = Before;
    out.assign(1, std::string());
    size_t i = at;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' && state != Quoted) {
            ++feeds;
            ++i;
            break;
        }
        std::string &f = out.back();
        switch (state) {
        case Before:
            if (c == sep)
                out.emplace_back();
            else if (c == '"')
                state = Quoted;
            else if (!Space(c))
                f += c, state = Plain;
            break;
        case Plain:
            if (c == sep)
                f = Trimmed(f), out.emplace_back(), state = Before;
            else
                f += c;
            break;
        case Quoted:
            feeds += c == '\n';
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                f += '"', ++i;
            else if (c == '"')
                state = After;
            else
                f += c;
            break;
        case After:
            if (c == sep)
                out.emplace_back(), state = Before;
            else if (!Space(c))
                return false;
            break;
        }
    }
    at = i;
    if (state == Quoted)
        return false;
    if (state == Plain)
        out.back() = Trimmed(out.back());
    return true;
}

// False where the reader must refuse the text.
inline bool Read(std::string text, Table &t)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    char sep = 0;
    size_t width = 0;
    int64_t line = 1;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string physical = text.substr(at, end - at);
        std::string content = Trimmed(physical);
        if (content.empty() || content[0] == '#') {
            if (t.skipped++ == 0)
                t.firstSkipped = line;
            at = end + 1;
            ++line;
            continue;
        }
        bool first = sep == 0;
        if (first)
            sep = physical.find('\t') != physical.npos ? '\t' : physical.find(';') != physical.npos ? ';' : ',';
        std::vector<std::string> fields;
        int64_t recordLine = line;
        if (!Fields(text, at, sep, fields, line))
            return false;
        double v;
        if (first) {
            width = fields.size();
            t.columns.resize(width);
            bool header = false;
            for (const auto &f : fields)
                header |= !Number(f, v);
            if (!header) {
                if (sep == ',' && width == 2 && Digits(fields[1]) &&
                    Digits(fields[0][0] == '-' || fields[0][0] == '+' ? fields[0].substr(1) : fields[0]))
                    return false;
                t.names.assign(width, std::string());
            } else {
                for (const auto &f : fields) {
                    if (DecimalComma(f))
                        return false;
                }
                t.names = fields;
                if (t.skipped++ == 0)
                    t.firstSkipped = recordLine;
                continue;
            }
        }
        if (fields.size() != width)
            return false;
        for (size_t c = 0; c < width; ++c) {
            if (!Number(fields[c], v) || !std::isfinite(float(v)))
                return false;
            t.columns[c].push_back(float(v));
        }
    }
    if (t.columns.empty()) {
        t.columns.resize(1);
        t.names.resize(1);
    }
    return true;
}

}  // namespace csv_reference
