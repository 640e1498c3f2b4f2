// Reading a waveform file: the steps that the console's load command takes,
// for the console and for any other program that wants the samples exactly
// as the console loads them.
#pragma once

#include <cstdint>
#include <memory>

#include "stdiofile.h"

// The outcome of reading a waveform file, as the console reports it.
enum class WaveformRead { Loaded, CannotOpen, ReadFailed, NoMemory };

// Reads the waveform file at path whole, as the console's load command does: on Loaded, samples holds exactly
// count values (a non-null array of length zero for a file of no lines); on any other outcome samples is null.
// count is the number of lines once they have been counted (at most INT32_MAX), 0 before.
WaveformRead ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count);

// The steps one by one, in this order: Open, CountLines, then NewSamples and
// ReadValues for the lines counted.
class WaveformReader {
public:
    // Opens the file for reading. False when it cannot be opened or is no
    // regular file: a device, FIFO or socket may never end, and is refused
    // before any read.
    bool Open(const char *path);

    // First pass: the number of lines, then back to the start for the
    // second. -1 when the file could not be read through or rewound.
    int64_t CountLines();

    // An array for that many samples, with array new; null when it cannot be
    // had, or when the count exceeds the 32-bit sample count.
    static float *NewSamples(int64_t lines);

    // Second pass: the values of the count lines counted into values[0,
    // count). False when the file could not be read, or is no longer the one
    // counted: a different size or time, or lines that no longer end where
    // the count ended.
    bool ReadValues(float *values, int32_t count);

private:
    CStdioFile m_file;
    CFileStatus m_opened;     // the file as it was opened
    int64_t m_countedEnd = -1;  // where the text ended for the count
};
