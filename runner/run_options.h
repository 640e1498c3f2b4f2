// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tandrel-run: what to play, on which board, how often,
// and what to say at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "waveform_formats.h"

enum class RunMode { Once, Repeat, Samples, Duration, Forever };

struct RunOptions {
    std::string file;
    std::string device;                // the first board's name
    std::vector<std::string> devices;  // every board's, each once, started together where several
    int rangeIndex = -1;               // into the console's range list: the first channel's
    // With --range A,B,...: each output channel's, in the order of the channels; empty for one range for all.
    std::vector<int> rangeIndices;
    float clockUs = 0;
    int channel = 0;
    // With --channels: output on channels 0 to n-1 at once, column i of the file on channel i.
    std::vector<int> channels;
    RunMode mode = RunMode::Once;
    int32_t repeat = 1;    // passes for Once and Repeat
    int64_t scans = 0;     // for Samples
    double durationS = 0;  // for Duration: round(durationS / clock) scans
    bool json = false;
    bool verify = false;
    double toleranceLsb = 0;
    bool strict = false;
    FormatOptions format;
    std::string column;  // empty: the first channel
    bool listRanges = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..argc). False on a usage error, with error saying what is wrong in one line.
bool ParseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error);

// The channels the output is on: those of --channels, else --channel alone.
inline std::vector<int> OutputChannels(const RunOptions &options)
{
    return options.channels.empty() ? std::vector<int>{options.channel} : options.channels;
}

// Each output channel's range, as an index into the console's range list.
inline std::vector<int> ChannelRangeIndices(const RunOptions &options)
{
    if (!options.rangeIndices.empty())
        return options.rangeIndices;
    return std::vector<int>(OutputChannels(options).size(), options.rangeIndex);
}

// The usage: one line a form of the command.
const char *RunUsage();
// What --help prints: the usage, then a line for each option.
std::string RunHelp();
