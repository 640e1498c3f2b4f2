// SPDX-License-Identifier: GPL-3.0-or-later
// A second, deliberately plain reading of CSV text, written for the fuzz
// target alone and sharing no code with the formats' reader: the whole text
// cut into lines first, each line cut into fields by a small state machine,
// and each number through the C library's strtod (in the C locale, the
// fuzzer's own) after a check of the characters it may hold.
#pragma once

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

// States: before a field, in a plain one, in a quoted one, after its quote.
inline bool Fields(const std::string &line, char sep, std::vector<std::string> &out)
{
    enum { Before, Plain, Quoted, After } state = Before;
    out.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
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
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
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
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (i > start || i < text.size())
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    char sep = 0;
    size_t width = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string content = Trimmed(line);
        if (content.empty() || content[0] == '#') {
            if (t.skipped++ == 0)
                t.firstSkipped = int64_t(n + 1);
            continue;
        }
        bool first = sep == 0;
        if (first)
            sep = line.find('\t') != line.npos ? '\t' : line.find(';') != line.npos ? ';' : ',';
        std::vector<std::string> fields;
        if (!Fields(line, sep, fields))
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
                    t.firstSkipped = int64_t(n + 1);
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
