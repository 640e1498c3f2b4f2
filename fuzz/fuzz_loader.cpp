// The whole loader on arbitrary bytes: written to a file, read as the console
// loads it, and compared line by line with the reference, count and bits.
//
// The first byte of the input places the rest: below 0x80 it is the file
// alone; otherwise the file begins with a filler line that ends just short of
// the reader's 64 KiB block (by the byte's low seven bits), so that the
// input's line ends, CR LF pairs and blank lines fall on that boundary. One
// long line rather than many short ones, to keep each run quick.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "WaveformReader.h"
#include "reference.h"

namespace {

int g_file = -1;
std::string g_path;

void Fail(const char *what, size_t line, double got, double expected)
{
    std::fprintf(stderr, "%s at line %zu: loader %.9g, reference %.9g\n", what, line, got, expected);
    std::abort();
}

std::string FileBytes(const uint8_t *data, size_t size)
{
    std::string bytes;
    if (size > 0 && data[0] >= 0x80) {
        size_t length = (1 << 16) - (data[0] & 0x7F);
        bytes = "-0.25";
        bytes.resize(length - 1, 'x');
        bytes += '\n';
    }
    if (size > 0)
        bytes.append(reinterpret_cast<const char *>(data + 1), size - 1);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_file < 0) {
        g_file = memfd_create("waveform", 0);  // a regular file that never touches the disk
        if (g_file < 0)
            std::abort();
        g_path = "/proc/self/fd/" + std::to_string(g_file);
    }
    std::string bytes = FileBytes(data, size);
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        std::abort();

    auto lines = reference::Lines(bytes);
    std::vector<float> expected;
    for (std::string_view line : lines)
        expected.push_back(reference::LineValue(line));
    // In one pass, then in 2 to 16 pieces on three threads, so that piece
    // boundaries fall everywhere.
    int64_t pieces = 2 + int64_t(bytes.size() % 15);
    for (int64_t pieceBytes : {int64_t(0), std::max<int64_t>(1, int64_t(bytes.size()) / pieces)}) {
        WaveformReader::SetParallelism(3, pieceBytes);
        std::unique_ptr<float[]> samples;
        int32_t count = -1;
        WaveformRead outcome = ReadWaveformFile(g_path.c_str(), samples, count);
        if (outcome != WaveformRead::Loaded || !samples)
            Fail("not loaded", 0, double(outcome), double(pieceBytes));
        if (size_t(count) != lines.size())
            Fail("count", 0, count, double(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i)
            if (std::memcmp(&samples[i], &expected[i], sizeof expected[i]) != 0)
                Fail("value", i + 1, samples[i], expected[i]);
    }
    return 0;
}
