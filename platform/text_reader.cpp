// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_reader.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

CTextReader::CTextReader(size_t bufferSize) : m_size(bufferSize)
{
}

bool CTextReader::Start(int fd, int64_t offset, int64_t limit)
{
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) char[m_size + 1]);  // and the NUL after the text
    if (!m_buffer)
        return false;
    m_fd = fd;
    m_inSequence = false;
    m_limit = limit;
    m_pos = m_end = 0;
    m_buffer[0] = '\0';
    m_textEnd = offset;
    m_inLine = m_eof = m_failed = false;
    return true;
}

bool CTextReader::StartInSequence(int fd, int64_t offset)
{
    if (!Start(fd, offset))
        return false;
    m_inSequence = true;
    return true;
}

void CTextReader::Stop()
{
    m_fd = -1;
    m_buffer.reset();
    m_pos = m_end = 0;
    m_textEnd = 0;
}

// Reads the next block after the unread text, which it first moves to the
// front, and stops the text at its first 0x1A. CR LF is left for the readers
// to join. Returns false when nothing more was added.
bool CTextReader::Fill()
{
    if (m_fd < 0 || m_eof)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        m_buffer[m_end] = '\0';
    }
    char *block = m_buffer.get() + m_end;
    size_t room = m_size - m_end;
    if (!m_inSequence && static_cast<int64_t>(room) > m_limit - m_textEnd)
        room = m_limit > m_textEnd ? static_cast<size_t>(m_limit - m_textEnd) : 0;
    ssize_t got = 0;
    if (room > 0) {
        do
            got = m_inSequence ? ::read(m_fd, block, room) : ::pread(m_fd, block, room, m_textEnd);
        while (got < 0 && errno == EINTR);
    }
    if (got <= 0) {
        m_failed = got < 0;
        m_eof = true;
        return false;
    }
    size_t length = ScanText(block, static_cast<size_t>(got), m_textEnd, m_sum, m_counts);
    if (length < static_cast<size_t>(got))
        m_eof = true;  // at its 0x1A
    m_end += length;
    m_textEnd += static_cast<int64_t>(length);
    m_buffer[m_end] = '\0';
    return length > 0;
}

bool CTextReader::ReadLine(std::string &text)
{
    text.clear();
    m_inLine = false;
    bool any = false;
    for (;;) {
        if (m_pos == m_end && !Fill())
            return any;
        const char *p = m_buffer.get() + m_pos;
        size_t available = m_end - m_pos;
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', available));
        size_t length = lf ? static_cast<size_t>(lf - p) : available;
        text.append(p, length);
        m_pos += lf ? length + 1 : length;
        any = true;
        if (lf) {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();  // CR LF ends the line as LF does
            return true;
        }
    }
}

ptrdiff_t CTextReader::ReadLinePiece(const char **piece, bool *lineEnd)
{
    *lineEnd = false;
    for (;;) {
        if (m_pos == m_end && !Fill()) {
            if (!m_inLine || m_failed)
                return -1;
            m_inLine = false;  // the end of the text ends the last line
            *lineEnd = true;
            *piece = "";
            return 0;
        }
        const char *p = m_buffer.get() + m_pos;
        size_t length = m_end - m_pos;
        if (const char *lf = static_cast<const char *>(std::memchr(p, '\n', length))) {
            length = lf - p;
            m_pos += length + 1;
            if (length > 0 && p[length - 1] == '\r')
                --length;  // CR LF ends the line as LF does
            *lineEnd = true;
        } else if (p[length - 1] == '\r' && !m_eof) {
            // A CR at the end of what is read may begin a CR LF: it waits for the next byte.
            if (length == 1) {
                if (Fill())
                    continue;
                p = m_buffer.get() + m_pos;  // nothing follows: a CR of the text after all
            } else {
                --length;
            }
            m_pos += length;
        } else {
            m_pos += length;
        }
        m_inLine = !*lineEnd;
        *piece = p;
        return static_cast<ptrdiff_t>(length);
    }
}

int64_t CTextReader::CountLines()
{
    int64_t lines = 0;
    bool open = m_inLine;
    while (m_pos < m_end || Fill()) {
        const char *p = m_buffer.get() + m_pos;
        const char *end = m_buffer.get() + m_end;
        lines += CountLineFeeds(p, end - p);
        open = end[-1] != '\n';
        m_pos = m_end;
    }
    m_inLine = false;
    if (m_failed)
        return -1;
    return lines + (open ? 1 : 0);
}
