#include "WaveformReader.h"

#include <new>

#include "LineValue.h"

bool WaveformReader::Open(const char *path)
{
    CFileStatus named;
    if (!CFile::GetStatus(path, named) || !named.m_regular)
        return false;
    // And still that file once open, should it have been swapped meanwhile.
    if (!m_file.Open(path, 0) || !m_file.GetStatus(m_opened) || !m_opened.m_regular ||
        m_opened.m_device != named.m_device || m_opened.m_inode != named.m_inode) {
        m_file.Close();
        return false;
    }
    return true;
}

int64_t WaveformReader::CountLines()
{
    int64_t lines = m_file.CountLines();
    m_countedEnd = m_file.GetPosition();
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
    ReadLineValues(m_file, values, count);
    if (m_file.ReadFailed())
        return false;
    // The same file as counted: its lines end where they ended, with no text
    // after them, and nothing has written to it since it was opened.
    const char *begin, *end;
    CFileStatus now;
    return m_file.GetPosition() == m_countedEnd && !m_file.Peek(&begin, &end) && !m_file.ReadFailed() &&
           m_file.GetStatus(now) && now.m_size == m_opened.m_size && now.m_mtime == m_opened.m_mtime;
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
