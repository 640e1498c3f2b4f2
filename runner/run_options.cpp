// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "command_line.h"

namespace {

// The table of options, each writing into options; the flags beside it note
// what was given, for the checks of the whole line.
struct Given {
    // These tell an option that was given from one left at its default, which the values alone
    // cannot: channel 0 and tolerance 0 are defaults and also values a user may type.
    bool range = false, clock = false, tolerance = false, channel = false, channels = false;
    // A count rather than a flag, so that a second mode option is refused even when it repeats the
    // first: --repeat 2 --repeat 3 makes 2.
    int modes = 0;
};

// The handlers keep references to o and given and run only when the table is used, so both must
// outlive the returned table. A handler returns an empty string when it took its value, else the
// text of what is wrong with it.
std::vector<Option> RunOptionTable(RunOptions &o, Given &given)
{
    // The last mode given wins in o.mode, and the count lets ParseRunOptions refuse the line when
    // there was more than one. The handlers capture this lambda by copy, as it is a local that is
    // gone once the table is returned.
    auto mode = [&o, &given](RunMode m) {
        o.mode = m;
        ++given.modes;
    };
    std::vector<Option> table = {
        {"--device", "QAN000|comediN",
            "the board: the simulated QAN000, or a real one's comedi device; again for more boards started together",
            [&o](const std::string &value) {
                // Refusing an empty name keeps an empty o.device meaning that no --device was
                // given, which ParseRunOptions tests.
                if (value.empty())
                    return std::string("a board's name");
                if (std::find(o.devices.begin(), o.devices.end(), value) != o.devices.end())
                    return "a board once: " + value + " is given twice";
                o.devices.push_back(value);
                o.device = o.devices[0];
                return std::string();
            }},
        {"--range", "CODE|LABEL[,...]",
            "the output range, by its code or label (--list-ranges); or one for each channel",
            [&o, &given](const std::string &value) {
                // One range for every channel, or one for each: 0,1,50.
                o.rangeIndices.clear();
                // Cuts the value at its commas. For "0,1,50" from is 0, 2 and 4, which gives "0",
                // "1" and "50"; at the last piece comma is npos, and npos - from is more than is
                // left, so substr stops at the end of the text.
                for (size_t from = 0;;) {
                    size_t comma = value.find(',', from);
                    int index = 0;
                    // RangeIndex(index) makes a handler like those of this table, bound to index.
                    // What it says of one piece is returned for the whole option, before
                    // given.range is set.
                    if (std::string takes = RangeIndex(index)(value.substr(from, comma - from)); !takes.empty())
                        return takes;
                    o.rangeIndices.push_back(index);
                    if (comma == std::string::npos)
                        break;
                    from = comma + 1;
                }
                // The loop stores an index before it can break, so element 0 exists here.
                o.rangeIndex = o.rangeIndices[0];
                // A single range stays in rangeIndex alone: the empty list makes
                // ChannelRangeIndices repeat it for as many channels as there are, even where
                // --channels comes later on the line.
                if (o.rangeIndices.size() == 1)
                    o.rangeIndices.clear();
                given.range = true;
                return std::string();
            }},
        {"--clock", "US", "the sampling clock period in microseconds",
            [&o, &given](const std::string &value) {
                double us = 0;
                if (std::string takes = ClockPeriod(us, &given.clock)(value); !takes.empty())
                    return takes;
                // The period is read as a double and narrowed here, so clockUs may differ slightly
                // from the number typed: 0.1 becomes the float nearest to it.
                o.clockUs = static_cast<float>(us);
                return std::string();
            }},
        {"--channel", "C", "the channel to output on (0 unless given)",
            [&o, &given](const std::string &value) {
                long long c = 0;
                // The upper bound fits an int, so the cast below loses nothing.
                if (std::string takes = Whole(c, 0, 32767, "a channel number")(value); !takes.empty())
                    return takes;
                o.channel = static_cast<int>(c);
                given.channel = true;
                return std::string();
            }},
        {"--channels", "0,1,...", "output on channels 0 to n-1 at once, column i of the file on channel i",
            [&o, &given](const std::string &value) {
                // A second --channels replaces the first list instead of adding to it.
                o.channels.clear();
                size_t from = 0;
                // Each number must equal the count of channels stored before it. "0,1,2" passes;
                // "0,2" stops at the 2, as one channel is stored by then, and "1" stops at once.
                // Gaps, duplicates and other orders are refused by the same test.
                for (;;) {
                    size_t comma = value.find(',', from);
                    long long c = 0;
                    // With several channels the board outputs on channels 0 to n-1, in that order in each scan.
                    if (!ParseWhole(value.substr(from, comma - from), c) ||
                        c != static_cast<long long>(o.channels.size()))
                        return std::string("the channels 0 to n-1 in order, such as 0,1,2");
                    o.channels.push_back(static_cast<int>(c));
                    if (comma == std::string::npos)
                        break;
                    from = comma + 1;
                }
                given.channels = true;
                return std::string();
            }},
        {"--repeat", "N", "play the waveform N times",
            [&o, mode](const std::string &value) {
                long long n = 0;
                // INT32_MAX as the upper bound lets the count fit the int32_t field. The mode is
                // set only after this check, so a refused count changes neither field.
                if (std::string takes = Whole(n, 1, INT32_MAX, "a count of passes")(value); !takes.empty())
                    return takes;
                o.repeat = static_cast<int32_t>(n);
                mode(RunMode::Repeat);
                return std::string();
            }},
        {"--samples", "N", "play N scans: whole passes, then the first scans of one more",
            [&o, mode](const std::string &value) {
                long long n = 0;
                if (std::string takes = Whole(n, 1, INT64_MAX, "a count of scans")(value); !takes.empty())
                    return takes;
                o.scans = n;
                mode(RunMode::Samples);
                return std::string();
            }},
        {"--duration", "S", "play for S seconds: round(S / clock) scans",
            [&o, mode](const std::string &value) {
                // ParseNumber writes straight into durationS, so the field can hold a refused
                // value such as -1; the mode is then left unset.
                if (!ParseNumber(value, o.durationS) || o.durationS <= 0)
                    return std::string("a time in seconds above 0");
                mode(RunMode::Duration);
                return std::string();
            }},
        {"--forever", nullptr, "play until stopped (Ctrl+C)", Act([mode] { mode(RunMode::Forever); })},
        {"--json", nullptr, "print the summary as one JSON document", Flag(o.json)},
        {"--verify", nullptr, "check what the board put out against the file", Flag(o.verify)},
        {"--tolerance", "LSB", "with --verify: the codes a sample may be off by",
            Number(o.toleranceLsb, 0, 1e9, "a number of codes", &given.tolerance)},
        {"--format", "FORMAT", "read the file as auto, text, csv, wav, npy, f32 or i16",
            Choice(
                [&o](const std::string &value) { return ParseFormatName(value, o.format.format); }, FormatNameList())},
        {"--column", "NAME|N", "the file's column to play, by its header's name or its number from 1", Text(o.column)},
        {"--gain", "G", "the factor on the samples, of every format",
            Number(o.format.gain, -HUGE_VAL, HUGE_VAL, "a number")},
        {"--strict", nullptr, "refuse a file with lines that are not numbers or samples outside the range",
            Flag(o.strict)},
        {"--list-ranges", nullptr, "print the output ranges, a code and a label a line", Flag(o.listRanges)},
    };
    return WithHelpAndVersion(std::move(table), o.help, o.version);
}

}  // namespace

// The table needs objects to bind its handlers to, so a throwaway pair is made; no handler's
// result is used, only the texts.
std::string RunHelp()
{
    RunOptions options;
    Given given;
    return std::string(RunUsage()) + "\n" + OptionHelp(RunOptionTable(options, given));
}

const char *RunUsage()
{
    return "usage: tandrel-run FILE|- --device QAN000|comediN [--device ...] --range CODE|LABEL[,CODE|LABEL...] --clock US\n"
           "                  [--channel C | --channels 0,1,...]\n"
           "                  [--repeat N | --samples N | --duration S | --forever]\n"
           "                  [--json] [--verify [--tolerance LSB]]\n"
           "                  [--format auto|text|csv|wav|npy|f32|i16] [--column NAME|N] [--gain G] [--strict]\n"
           "       tandrel-run --list-ranges\n";
}

// Works in two stages: the table's handlers check each value on its own, then the chain below
// checks the options against one another, which has to wait for the whole line because they may
// come in any order.
bool ParseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error)
{
    Given given;
    std::vector<std::string> files;
    if (!ParseCommandLine(args, RunOptionTable(options, given), files, error))
        return false;
    // These need neither a file nor a board, so they succeed before the checks that would ask for
    // one. options.file is not set on this path.
    if (options.help || options.version || options.listRanges)
        return true;
    // One message at most: the first branch that holds wins. The order matters, as the branches
    // that read files[0] rely on the empty case having been caught above them. With --range 0,1
    // --channels 0,1,2 the message says 2 ranges for 3 channels, while --range 0,1 alone counts
    // against the single channel of --channel.
    if (files.size() > 1)
        error = "one file only: \"" + files[1] + "\" is a second";
    else if (files.empty())
        error = "no file to play";
    else if (options.device.empty())
        error = "--device is missing (QAN000 for the simulated board, comedi0 for a real one)";
    else if (!given.range)
        error = "--range is missing";
    else if (!given.clock)
        error = "--clock is missing";
    else if (given.modes > 1)
        error = "--repeat, --samples, --duration and --forever exclude one another";
    else if (given.channel && given.channels)
        error = "--channel and --channels exclude one another";
    else if (given.channels && !options.column.empty())
        error = "--channels takes the file's columns in order, and --column picks one: give one of them";
    else if (!options.rangeIndices.empty() && options.rangeIndices.size() != OutputChannels(options).size())
        error = "--range takes one range, or one for each channel: " + std::to_string(options.rangeIndices.size()) +
            " ranges for " + std::to_string(OutputChannels(options).size()) + " channels";
    else if (given.tolerance && !options.verify)
        error = "--tolerance goes with --verify";
    else if (files[0] == "-" && options.format.format != WaveFormat::F32 && options.format.format != WaveFormat::I16 &&
        options.format.format != WaveFormat::Text)
        error = "- reads a stream from standard input: give its --format, f32, i16 or text";
    else if (files[0] == "-" && options.devices.size() > 1)
        error = "a stream from standard input plays on one board: give one --device";
    else if (files[0] == "-" && (options.mode == RunMode::Repeat || options.mode == RunMode::Forever))
        error = "a stream from standard input plays once, as it comes: --repeat and --forever do not go with -";
    // Runs after a failed check too, so the caller can name the file beside the error.
    if (files.size() == 1)
        options.file = files[0];
    // No branch above sets a flag: an empty error is what success means here.
    return error.empty();
}
