// SPDX-License-Identifier: GPL-3.0-or-later
// The static figures of a converter from a sweep of codes, each read back
// several times: offset and gain error, end-point and best-fit INL, DNL,
// monotonicity, missing codes and noise, as the D/A test standards define
// them (the manual page of tandrel-measure gives each definition).
#pragma once

#include <cstdint>
#include <vector>

// What was read back for one code: the mean of its readings and their RMS
// about that mean (over count - 1, as the mean is theirs).
struct CodeReading {
    int64_t code = 0;
    double mean = 0;
    double rms = 0;
    int64_t count = 0;
};

// The range the codes are in: `steps` codes from low, each (high - low) /
// steps wide; zero is the value the offset is taken at (0 where the range
// holds it, else its lower end).
struct CodeRange {
    double low = 0, high = 0, zero = 0;
    int64_t steps = 65536;
};

// A figure's worst value over the codes, with its sign and code.
struct WorstCode {
    double lsb = 0;
    int64_t code = -1;
};

struct StaticFigures {
    double idealLsb = 0;  // (high - low) / steps
    // The end-point line's value at the code of the range's zero, against the ideal.
    double offsetLsb = 0, offsetPctFs = 0;
    double offsetCode = 0;  // that code: 32768 for a bipolar range of 16 bits
    // The span from the first code to the last against the ideal span.
    double gainErrorLsb = 0, gainErrorPctFs = 0;
    WorstCode inlEndPoint, inlBestFit, dnl;
    // Every swept code next to the one before: the DNL is each code's; else
    // it is each stretch's width between swept codes against its ideal width.
    bool adjacent = false;
    bool monotonic = true;
    std::vector<int64_t> missingCodes;  // codes whose DNL is -1 LSB or less
    double noiseLsb = 0;                // the readings' pooled RMS about their means; NaN with one reading a code
    bool noiseKnown = false;

    // For the plots: each swept code's INL, and the DNL of each code but the last.
    std::vector<int64_t> codes;
    std::vector<double> inlEndPointLsb, inlBestFitLsb, dnlLsb;
};

// The readings in rising order of code, at least two. Throws
// std::invalid_argument when there are fewer or they are out of order.
StaticFigures ComputeStaticFigures(const std::vector<CodeReading> &readings, const CodeRange &range);

// The mean and RMS of one code's readings.
CodeReading ReadingOf(int64_t code, const std::vector<double> &values);
