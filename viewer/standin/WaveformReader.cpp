// TEMPORARY STAND-IN for the console's reader (see WaveformReader.h here).
#include "WaveformReader.h"

#include <new>
#include <sys/stat.h>

#include "LineValue.h"
#include "stdiofile.h"

// Reads a regular file in two passes: the first counts its lines to size the array, the second,
// after a seek back to the start, has ReadLineValues fill it. Each failure returns with samples
// null.
WaveformRead ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count)
{
    samples.reset();
    struct stat st;
    CStdioFile file;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || !file.Open(path, 0))
        return WaveformRead::CannotOpen;
    int64_t lines = file.CountLines();
    if (lines < 0 || file.Seek(0, CFile::begin) != 0)
        return WaveformRead::ReadFailed;
    if (lines > INT32_MAX)
        return WaveformRead::NoMemory;
    count = static_cast<int32_t>(lines);
    // The nothrow form turns a failed allocation into the null tested below; a count of 0 still
    // gives a non-null array.
    samples.reset(new (std::nothrow) float[count]);
    if (!samples)
        return WaveformRead::NoMemory;
    ReadLineValues(file, samples.get(), count);
    if (file.ReadFailed()) {
        samples.reset();
        return WaveformRead::ReadFailed;
    }
    return WaveformRead::Loaded;
}
