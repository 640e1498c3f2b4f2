// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

}  // namespace

Reason ReadFileBytes(const char *path, std::string &bytes)
{
    bytes.clear();
    Descriptor file{open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Reason::CannotOpen;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    } catch (const std::length_error &) {
        return Reason::NoMemory;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Reason::ReadFailed;  // an error, or a file that shrank while read
        done += size_t(n);
    }
    return Reason::None;
}

std::string FileStart(const char *path, size_t max)
{
    std::string bytes;
    Descriptor file{open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return bytes;
    bytes.resize(max);
    ssize_t n = pread(file.fd, bytes.data(), max, 0);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}
