// SPDX-License-Identifier: GPL-3.0-or-later
// The whole loader on arbitrary bytes: written to a file, read as the console
// loads it, and compared line by line with the reference, count and bits,
// and the census of the file with the reference's.
//
// The file is the input after its first byte, loaded twice: as the console
// loads it, and cut into 2 to 16 pieces on three threads that read 2 to 32
// bytes at a time, so that piece and buffer boundaries fall everywhere.
//
// For the first load, a first byte of 0x80 or more puts a filler line before
// the input that ends just short of the loader's 256 KiB read block (by the
// byte's low seven bits), so that the input's line ends, CR LF pairs and
// blank lines fall on that boundary too. One long line rather than many
// short ones, to keep each run quick.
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

#include "reference.h"
#include "waveform_reader.h"

namespace {

int g_file = -1;
std::string g_path;

void Fail(const char *what, size_t line, double got, double expected)
{
    std::fprintf(stderr, "%s at line %zu: loader %.9g, reference %.9g\n", what, line, got, expected);
    std::abort();
}

// The filler line that ends distance bytes short of the 256 KiB block.
std::string Filler(size_t distance)
{
    std::string filler = "-0.25";
    filler.resize((1 << 18) - distance - 1, 'x');
    return filler + '\n';
}

// Writes bytes to the file, loads it and compares it with the reference.
void Check(const std::string &bytes)
{
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        std::abort();
    auto lines = reference::Lines(bytes);
    std::unique_ptr<float[]> samples;
    int32_t count = -1;
    WaveformCensus census;
    Reason outcome = ReadWaveformFile(g_path.c_str(), samples, count, &census).reason;
    if (outcome != Reason::None || !samples)
        Fail("not loaded", 0, double(outcome), 0);
    if (size_t(count) != lines.size())
        Fail("count", 0, count, double(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        float expected = reference::LineValue(lines[i]);
        // The bits are what is compared: -0 apart from +0, a NaN by its payload.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (std::memcmp(&samples[i], &expected, sizeof expected) != 0)
            Fail("value", i + 1, samples[i], expected);
    }
    reference::Census want = reference::CensusOf(bytes);
    auto same = [](const char *what, int64_t got, int64_t expected) {
        if (got != expected)
            Fail(what, 0, double(got), double(expected));
    };
    same("lines of no number", census.notNumbers, want.notNumbers);
    same("first line of no number", census.firstNotNumberLine, want.firstNotNumberLine);
    same("lines of trailing text", census.trailingText, want.trailingText);
    same("first line of trailing text", census.firstTrailingTextLine, want.firstTrailingTextLine);
    same("NUL bytes", census.nulBytes, want.nulBytes);
    same("binary", census.binary, want.binary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (g_file < 0) {
        g_file = memfd_create("waveform", 0);  // a regular file that never touches the disk
        if (g_file < 0)
            std::abort();
        g_path = "/proc/self/fd/" + std::to_string(g_file);
    }
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    WaveformReader::SetParallelism(0, 0);
    Check(data[0] >= 0x80 ? Filler(data[0] & 0x7F) + bytes : bytes);
    int64_t pieces = 2 + int64_t(bytes.size() % 15);
    WaveformReader::SetParallelism(3, std::max<int64_t>(1, int64_t(bytes.size()) / pieces), 2 + data[0] % 31);
    Check(bytes);
    return 0;
}
