#include "WaveformReader.h"

#include <new>

#include "LineValue.h"

bool WaveformReader::Open(const char *path)
{
    return m_file.Open(path, 0);
}

int64_t WaveformReader::CountLines()
{
    int64_t lines = m_file.CountLines();
    if (lines < 0 || m_file.Seek(0, CFile::begin) != 0)
        return -1;
    return lines;
}

float *WaveformReader::NewSamples(int64_t lines)
{
    if (lines < 0 || lines > INT32_MAX)
        return nullptr;
    return new (std::nothrow) float[lines];
}

bool WaveformReader::ReadValues(float *values, int32_t count)
{
    // A file that has shrunk since the count gives 0 for the lines it no longer has.
    ReadLineValues(m_file, values, count);
    return !m_file.ReadFailed();
}

WaveformRead ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count)
{
    samples.reset();
    count = 0;
    WaveformReader reader;
    if (!reader.Open(path))
        return WaveformRead::CannotOpen;
    int64_t lines = reader.CountLines();
    if (lines < 0)
        return WaveformRead::ReadFailed;
    count = lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
    samples.reset(WaveformReader::NewSamples(lines));
    if (!samples)
        return WaveformRead::NoMemory;
    if (!reader.ReadValues(samples.get(), count)) {
        samples.reset();
        return WaveformRead::ReadFailed;
    }
    return WaveformRead::Loaded;
}
