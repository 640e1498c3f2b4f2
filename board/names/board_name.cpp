// SPDX-License-Identifier: LGPL-2.1-or-later
#include "board_name.h"

#include <cstring>
#include <unistd.h>

namespace {

constexpr int kBoardMinors = 48;  // comedi's board devices are /dev/comedi0 to /dev/comedi47

}  // namespace

int ComediMinor(const char *name)
{
    if (std::strncmp(name, "/dev/", 5) == 0)
        name += 5;
    if (std::strncmp(name, "comedi", 6) != 0)
        return -1;
    const char *digits = name + 6;
    size_t n = std::strlen(digits);
    if (n < 1 || n > 2 || (n == 2 && digits[0] == '0'))
        return -1;  // no leading zeros: one board, one name
    int minor = 0;
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        minor = minor * 10 + (digits[i] - '0');
    }
    return minor < kBoardMinors ? minor : -1;
}

ComediAbsence WhyComediAbsent()
{
    // comedi's module makes both as it loads, before any driver makes a board.
    bool loaded = ::access("/sys/class/comedi", F_OK) == 0 || ::access("/proc/comedi", F_OK) == 0;
    return loaded ? ComediAbsence::kNoBoard : ComediAbsence::kNoModule;
}
