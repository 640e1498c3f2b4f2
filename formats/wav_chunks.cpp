// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav_chunks.h"

#include <cstring>
#include <unistd.h>

namespace {

uint64_t LittleEndian(const unsigned char *p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

bool ReadAt(int fd, int64_t offset, unsigned char *into, size_t length)
{
    return pread(fd, into, length, offset) == ssize_t(length);
}

}  // namespace

bool FindWavData(int fd, int64_t fileSize, WavDataChunk &data)
{
    unsigned char head[12];
    if (!ReadAt(fd, 0, head, sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0)
        return false;
    uint64_t rf64DataBytes = 0;  // an RF64 file's true size of its data, from its ds64 chunk
    int64_t at = 12;
    // A file of few chunks before its data; more is no file that is read.
    for (int chunk = 0; chunk < 4096 && at + 8 <= fileSize; ++chunk) {
        unsigned char header[8];
        if (!ReadAt(fd, at, header, 8))
            return false;
        uint64_t size = LittleEndian(header + 4, 4);
        if (rf64 && std::memcmp(header, "ds64", 4) == 0) {
            unsigned char sizes[16];  // of the RIFF and of the data, 64 bits each
            if (size < 16 || !ReadAt(fd, at + 8, sizes, 16))
                return false;
            rf64DataBytes = LittleEndian(sizes + 8, 8);
        }
        if (std::memcmp(header, "data", 4) == 0) {
            data.offset = at + 8;
            data.bytes = rf64 && size == 0xFFFFFFFFu ? rf64DataBytes : size;
            return true;
        }
        at += 8 + int64_t(size) + int64_t(size & 1);  // chunks are padded to an even size
    }
    return false;
}
