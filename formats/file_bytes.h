// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a file to read as a waveform, and its bytes whole in memory, for
// the readers that parse a buffer.
#pragma once

#include <cstdint>
#include <string>

#include "outcome.h"

// A regular file open for reading, closed when this goes.
class ReadableFile {
public:
    ReadableFile() = default;
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;
    ~ReadableFile();

    // CannotOpen for a file that is missing, may not be read or is no
    // regular file (a FIFO or device may never end, and is not waited on).
    Reason Open(const char *path);
    int Handle() const { return m_fd; }
    int64_t Size() const { return m_size; }
    // length bytes from offset, fewer where the file ends; false on a failure.
    bool ReadAt(int64_t offset, size_t length, std::string &bytes) const;
    // Whether the file still has the size and time it had when opened.
    bool Unchanged() const;

private:
    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_mtimeNs = 0;
};

// Reads the regular file at path into bytes. CannotOpen as above; ReadFailed
// when reading fails part way; NoMemory when it does not fit.
Reason ReadFileBytes(const char *path, std::string &bytes);

// The first bytes of the file, at most max; empty when it cannot be read.
std::string FileStart(const char *path, size_t max);
