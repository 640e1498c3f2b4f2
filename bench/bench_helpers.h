// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: a file written through a large buffer, and the
// best and the median of some runs' seconds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// A file opened for writing with a buffer of 1 MiB; closed when it goes.
struct Writer {
    std::FILE *f;
    std::vector<char> buffer = std::vector<char>(1 << 20);
    explicit Writer(const std::string &path) : f(std::fopen(path.c_str(), "wb"))
    {
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    }
    ~Writer() { std::fclose(f); }
};

// The best and the median of some runs' seconds; NaN for no run.
struct Times {
    std::vector<double> runs;
    double Best() const { return runs.empty() ? NAN : *std::min_element(runs.begin(), runs.end()); }
    double Median() const
    {
        if (runs.empty())
            return NAN;
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};
