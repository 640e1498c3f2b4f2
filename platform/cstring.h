// SPDX-License-Identifier: GPL-3.0-or-later
// An 8-bit string of bytes in the platform's multibyte encoding (UTF-8).
#pragma once

#include <cstddef>
#include <string>

class CString {
public:
    CString() = default;
    CString(const char *text) : m_s(text ? text : "") {}
    CString(const std::string &s) : m_s(s) {}

    CString &operator=(const char *text)
    {
        m_s = text ? text : "";
        return *this;
    }
    CString &operator+=(const CString &other)
    {
        m_s += other.m_s;
        return *this;
    }

    // Replaces the contents with the printf-style formatted text.
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));

    bool IsEmpty() const { return m_s.empty(); }
    const char *GetString() const { return m_s.c_str(); }
    operator const char *() const { return m_s.c_str(); }

    // The underlying bytes, for code that reads or fills the string in bulk.
    std::string &Bytes() { return m_s; }
    const std::string &Bytes() const { return m_s; }

    friend bool operator==(const CString &a, const char *b) { return a.m_s == (b ? b : ""); }

private:
    std::string m_s;
};
