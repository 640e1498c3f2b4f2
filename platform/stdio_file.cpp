// SPDX-License-Identifier: GPL-3.0-or-later
#include "stdio_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a file for reading and lends its descriptor to a CTextReader, which buffers and splits the
// lines while CStdioFile keeps ownership and closes it. Open and Seek both restart the reader, so
// that its offset agrees with the descriptor's own position. Status by path and by descriptor
// share one conversion.
void Describe(const struct stat &st, CFileStatus &status)
{
    status.m_regular = S_ISREG(st.st_mode);
    status.m_size = st.st_size;
    // The product is taken in 64 bits: 2 s and 5 ns give 2000000005.
    status.m_mtime = st.st_mtim.tv_sec * int64_t(1000000000) + st.st_mtim.tv_nsec;
    status.m_device = st.st_dev;
    status.m_inode = st.st_ino;
}

}  // namespace

BOOL CFile::GetStatus(const char *path, CFileStatus &status)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return FALSE;
    Describe(st, status);
    return TRUE;
}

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
    // Reads must block again: on an empty pipe EAGAIN would count as a failed read and end the
    // text.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return FALSE;
    }
    if (!m_reader.StartInSequence(fd, 0)) {
        ::close(fd);
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

void CStdioFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Open and the destructor also call Close, so a repeat must not close a reused descriptor
    // number.
    m_fd = -1;
    m_reader.Stop();
}

BOOL CStdioFile::GetStatus(CFileStatus &status) const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return FALSE;
    Describe(st, status);
    return TRUE;
}

BOOL CStdioFile::ReadString(CString &line)
{
    return m_reader.ReadLine(line.Bytes()) ? TRUE : FALSE;
}

int64_t CStdioFile::Seek(int64_t offset, UINT from)
{
    if (m_fd < 0)
        return -1;
    off_t at = ::lseek(m_fd, offset, from == end ? SEEK_END : SEEK_SET);
    if (at < 0)
        return -1;
    // Drops text buffered from the old position.
    m_reader.StartInSequence(m_fd, at);  // the buffer is already there
    return at;
}
