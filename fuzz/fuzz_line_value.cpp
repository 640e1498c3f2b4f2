// The value of one line against the strtod reference, bit for bit (so -0 and
// +0 differ), whole and fed in two pieces at a cut chosen by the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "LineValue.h"
#include "reference.h"

namespace {

void Check(float got, float expected, std::string_view line, const char *how)
{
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
    return 0;
}
