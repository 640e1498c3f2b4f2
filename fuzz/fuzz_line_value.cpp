// SPDX-License-Identifier: GPL-3.0-or-later
// The value of one line against the strtod reference, bit for bit (so -0 and
// +0 differ): whole, fed in two pieces at a cut chosen by the input, and as
// the one line of a file, which the loader converts where it lies in its
// read buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "line_value.h"
#include "reference.h"
#include "waveform_reader.h"

namespace {

void Check(float got, float expected, std::string_view line, const char *how)
{
    // The bits are what is compared: -0 apart from +0, a NaN by its payload.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(&got, &expected, sizeof got) == 0)
        return;
    std::fprintf(stderr, "%s: line of %zu bytes gives %.9g, the reference %.9g\n", how, line.size(), double(got),
        double(expected));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the cut; a line holds no line feed.
    size_t cut = data[0];
    std::string_view line(reinterpret_cast<const char *>(data + 1), size - 1);
    line = line.substr(0, line.find('\n'));
    float expected = reference::LineValue(line);
    Check(LineValue(line), expected, line, "whole");
    cut = cut % (line.size() + 1);
    LineValueScanner scanner;
    if (scanner.Feed(line.substr(0, cut)))
        scanner.Feed(line.substr(cut), true);
    Check(scanner.Value(), expected, line, "in two pieces");
    if (line.find('\x1a') == line.npos) {  // which would end the file
        static int file = memfd_create("line", 0);
        std::string bytes = std::string(line) + "\n";
        if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            std::abort();
        std::unique_ptr<float[]> samples;
        int32_t count = 0;
        std::string path = "/proc/self/fd/" + std::to_string(file);
        if (ReadWaveformFile(path.c_str(), samples, count).reason != Reason::None || count != 1)
            std::abort();
        Check(samples[0], expected, line, "in a file");
    }
    return 0;
}
