// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Reads regular files through a descriptor that the object owns and closes. Open records the size
// and modification time, ReadAt fetches a range by absolute offset, and Unchanged compares a fresh
// fstat with what Open recorded, so Open has to succeed before the others are of use.
// ReadFileBytes and FileStart build on these for a whole file and for its beginning.
ReadableFile::~ReadableFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

Reason ReadableFile::Open(const char *path)
{
    m_fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    // A descriptor opened on something that is no regular file stays in m_fd, and the destructor
    // closes it.
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Reason::CannotOpen;
    m_size = st.st_size;
    m_mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return Reason::None;
}

bool ReadableFile::Unchanged() const
{
    struct stat st;
    return fstat(m_fd, &st) == 0 && st.st_size == m_size &&
        int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == m_mtimeNs;
}

bool ReadableFile::ReadAt(int64_t offset, size_t length, std::string &bytes) const
{
    bytes.resize(length);
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(m_fd, bytes.data() + done, length - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // The file's end is no failure here, so a caller that needs the full length must compare
        // bytes.size() with it.
        if (n == 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return true;
}

Reason ReadFileBytes(const char *path, std::string &bytes)
{
    bytes.clear();
    ReadableFile file;
    if (file.Open(path) != Reason::None)
        return Reason::CannotOpen;
    try {
        if (!file.ReadAt(0, size_t(file.Size()), bytes) || int64_t(bytes.size()) != file.Size())
            return Reason::ReadFailed;  // an error, or a file that shrank while read
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    } catch (const std::length_error &) {
        return Reason::NoMemory;
    }
    return Reason::None;
}

std::string FileStart(const char *path, size_t max)
{
    std::string bytes;
    ReadableFile file;
    if (file.Open(path) != Reason::None || !file.ReadAt(0, max, bytes))
        bytes.clear();
    return bytes;
}
