// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

ReadableFile::~ReadableFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

FormatRead ReadableFile::Open(const char *path)
{
    m_fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FormatRead::CannotOpen;
    m_size = st.st_size;
    return FormatRead::Loaded;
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
        if (n == 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return true;
}

FormatRead ReadFileBytes(const char *path, std::string &bytes)
{
    bytes.clear();
    ReadableFile file;
    if (file.Open(path) != FormatRead::Loaded)
        return FormatRead::CannotOpen;
    try {
        if (!file.ReadAt(0, size_t(file.Size()), bytes) || int64_t(bytes.size()) != file.Size())
            return FormatRead::ReadFailed;  // an error, or a file that shrank while read
    } catch (const std::bad_alloc &) {
        return FormatRead::NoMemory;
    } catch (const std::length_error &) {
        return FormatRead::NoMemory;
    }
    return FormatRead::Loaded;
}

std::string FileStart(const char *path, size_t max)
{
    std::string bytes;
    ReadableFile file;
    if (file.Open(path) != FormatRead::Loaded || !file.ReadAt(0, max, bytes))
        bytes.clear();
    return bytes;
}
