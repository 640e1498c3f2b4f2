#include "stdiofile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 1 << 20;

// Turns each CR LF in text[0, length) into LF; returns the new length.
size_t JoinCRLF(char *text, size_t length)
{
    char *cr = static_cast<char *>(std::memchr(text, '\r', length));
    if (!cr)
        return length;
    char *out = cr;
    const char *in = cr;
    const char *end = text + length;
    while (in < end) {
        if (in[0] == '\r' && in + 1 < end && in[1] == '\n')
            ++in;
        const char *next = static_cast<const char *>(std::memchr(in + 1, '\r', end - in - 1));
        size_t run = (next ? next : end) - in;
        std::memmove(out, in, run);
        out += run;
        in += run;
    }
    return out - text;
}

}  // namespace

CStdioFile::CStdioFile() = default;

CStdioFile::~CStdioFile()
{
    Close();
}

BOOL CStdioFile::Open(const char *path, UINT, CFileException *)
{
    Close();
    if (!path)
        return FALSE;
    // Non-blocking only for the open itself: opening a FIFO would otherwise wait for a writer.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return FALSE;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return FALSE;
    }
    m_buffer.reset(new (std::nothrow) char[kBufferSize]);
    if (!m_buffer) {
        ::close(fd);
        return FALSE;
    }
    m_fd = fd;
    m_pos = m_end = 0;
    m_heldCR = m_eof = m_failed = false;
    return TRUE;
}

void CStdioFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.reset();
    m_pos = m_end = 0;
}

// Reads the next block after the unread text, in text mode: stops at 0x1A,
// joins CR LF, and holds back a CR that ends the block until the next byte
// is known. Returns false when nothing more was added.
bool CStdioFile::Fill()
{
    if (m_fd < 0 || m_eof)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    size_t start = m_end;
    while (m_end == start && !m_eof) {
        char *block = m_buffer.get() + m_end;
        size_t held = m_heldCR ? 1 : 0;
        if (held)
            block[0] = '\r';
        ssize_t got;
        do
            got = ::read(m_fd, block + held, kBufferSize - m_end - held);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_failed = true;
            m_eof = true;
            return false;
        }
        size_t length = held + static_cast<size_t>(got);
        if (got == 0)
            m_eof = true;
        if (char *z = static_cast<char *>(std::memchr(block + held, 0x1A, got))) {
            length = z - block;
            m_eof = true;
        }
        m_heldCR = false;
        if (!m_eof && length > 0 && block[length - 1] == '\r') {
            m_heldCR = true;
            --length;
        }
        m_end += JoinCRLF(block, length);
    }
    return m_end > start;
}

BOOL CStdioFile::ReadString(CString &line)
{
    std::string &text = line.Bytes();
    text.clear();
    bool any = false;
    for (;;) {
        if (m_pos == m_end && !Fill())
            return any ? TRUE : FALSE;
        const char *p = m_buffer.get() + m_pos;
        size_t available = m_end - m_pos;
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', available));
        size_t length = lf ? static_cast<size_t>(lf - p) : available;
        text.append(p, length);
        m_pos += lf ? length + 1 : length;
        any = true;
        if (lf)
            return TRUE;
    }
}

ptrdiff_t CStdioFile::ReadLinePiece(char *buffer, size_t max, bool *lineEnd)
{
    *lineEnd = false;
    if (m_pos == m_end && !Fill())
        return -1;
    const char *p = m_buffer.get() + m_pos;
    size_t take = std::min(m_end - m_pos, max);
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', take));
    if (lf)
        take = lf - p;
    std::memcpy(buffer, p, take);
    m_pos += take;
    // Look past the piece: its line feed, or the end of the file, ends the line.
    if (m_pos == m_end && !Fill()) {
        *lineEnd = true;
    } else if (m_buffer[m_pos] == '\n') {
        ++m_pos;
        *lineEnd = true;
    }
    return static_cast<ptrdiff_t>(take);
}

int64_t CStdioFile::Seek(int64_t offset, UINT from)
{
    if (m_fd < 0)
        return -1;
    off_t at = ::lseek(m_fd, offset, from == end ? SEEK_END : SEEK_SET);
    if (at < 0)
        return -1;
    m_pos = m_end = 0;
    m_heldCR = m_eof = m_failed = false;
    return at;
}
