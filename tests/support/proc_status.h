// SPDX-License-Identifier: GPL-3.0-or-later
// A figure of this process's memory from /proc/self/status, for the benchmarks and the tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The value in KiB of a field such as "VmRSS:" (now) or "VmHWM:" (the peak), or -1.
inline long ProcStatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}
