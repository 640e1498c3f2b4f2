// SPDX-License-Identifier: GPL-3.0-or-later
// Samples read from a pipe (or any file descriptor) as a stream needs them,
// a piece at a time, so that a stream of any length takes no more memory
// than a piece: raw little-endian float32 or int16 scans, or text of one
// scan a line, its channels' numbers separated by commas.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "waveform_formats.h"

class StreamSource {
public:
    // format: F32, I16 or Text; channels: the samples of a scan; name: what
    // the messages call the source (standard input, or the file's path).
    StreamSource(int fd, WaveFormat format, double gain, size_t channels, std::string name);

    enum class Got { Some, Nothing, End, Failed };
    // Appends to out what has arrived, whole scans, at most `most` samples,
    // waiting at most timeoutMs for the first byte: Some, Nothing (none yet),
    // End (none, and none will come) or Failed (error says why).
    Got Read(std::vector<float> &out, size_t most, int timeoutMs, std::string &error);
    // Lines of text that held no scan, passed over.
    long long Skipped() const { return m_skipped; }

private:
    bool TakeText(std::vector<float> &out, size_t most, bool atEnd);
    void TakeRaw(std::vector<float> &out, size_t most);

    int m_fd;
    WaveFormat m_format;
    double m_gain;
    size_t m_channels;
    std::string m_name;
    std::string m_pending;  // bytes read and not yet taken
    bool m_eof = false;
    long long m_skipped = 0;
};
