// SPDX-License-Identifier: GPL-3.0-or-later
#include "cstring.h"

#include <cstdarg>
#include <cstdio>

void CString::Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // Measuring uses up args, so the writing pass needs its own copy. For "%d" with 42, needed is
    // 2 and that pass may write 3 bytes, null included.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0) {
        m_s.clear();
    } else {
        m_s.resize(static_cast<size_t>(needed));
        std::vsnprintf(m_s.data(), m_s.size() + 1, format, again);
    }
    va_end(again);
}
