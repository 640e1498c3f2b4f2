// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tandrel-measure: which board, range and channels, and
// which figures to measure and how to report them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MeasureOptions {
    std::string device;
    int rangeCode = -1;  // the library's range code
    std::string rangeLabel;
    int channel = 0;  // the output channel
    int input = -1;   // the input channel that reads it back; -1: the output's number
    bool staticTest = false;
    int64_t codes = 0;  // 0: all of them
    int average = 4;    // readings of each code
    bool dynamicTest = false;
    int64_t samples = 4096;
    int64_t cycles = 0;  // 0: chosen from the samples
    std::string limitsFile;
    bool json = false;
    std::string junitFile;
    std::string plotFile;
    std::string serial;
    bool help = false;
    bool version = false;
};

// Parses argv[1..argc) by the programs' one option parser. False on a usage
// error, with error saying what is wrong in one line.
bool ParseMeasureOptions(const std::vector<std::string> &args, MeasureOptions &options, std::string &error);

// The usage text that --help prints, with a line for each option.
std::string MeasureUsage();

// The cycles of a coherent sine in n samples: the largest prime of no
// common factor with n at or below n / 32 (at least 1 cycle).
int64_t CoherentCycles(int64_t samples);
