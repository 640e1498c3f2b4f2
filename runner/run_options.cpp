// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "output_ranges.h"

namespace {

bool ParseDouble(const std::string &text, double &value)
{
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && std::isfinite(value);
}

bool ParseInt(const std::string &text, long long &value)
{
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

}  // namespace

const char *RunUsage()
{
    return "usage: tandrel-run FILE --device QAN000|comediN --range CODE|LABEL[,CODE|LABEL...] --clock US\n"
           "                  [--channel C | --channels 0,1,...] [--repeat N | --duration S | --forever]\n"
           "                  [--json] [--verify [--tolerance LSB]]\n"
           "                  [--format auto|text|csv|wav|npy|f32|i16] [--column NAME|N] [--gain G] [--strict]\n";
}

int FindRangeIndex(const std::string &codeOrLabel)
{
    long long code = 0;
    bool numeric = ParseInt(codeOrLabel, code);
    for (int i = 0; i < kOutputRangeCount; ++i)
        if ((numeric && kOutputRanges[i].code == code) || codeOrLabel == kOutputRanges[i].label)
            return i;
    return -1;
}

bool ParseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error)
{
    bool haveRange = false, haveClock = false;
    int modes = 0;
    bool haveTolerance = false;
    bool haveChannel = false, haveChannels = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            if (size_t eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto noValue = [&]() {
            if (inlineValue)
                error = arg + " takes no value";
            return !inlineValue;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--device") {
            if (!takeValue())
                return false;
            options.device = value;
        } else if (arg == "--range") {
            if (!takeValue())
                return false;
            // One range for every channel, or one for each: 0,1,50.
            options.rangeIndices.clear();
            for (size_t from = 0;;) {
                size_t comma = value.find(',', from);
                std::string one = value.substr(from, comma - from);
                int index = FindRangeIndex(one);
                if (index < 0) {
                    error = "no output range \"" + one + "\": give a code such as 1 or a label such as \"-5 - +5V\"";
                    return false;
                }
                options.rangeIndices.push_back(index);
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            options.rangeIndex = options.rangeIndices[0];
            if (options.rangeIndices.size() == 1)
                options.rangeIndices.clear();
            haveRange = true;
        } else if (arg == "--clock") {
            double us = 0;
            if (!takeValue())
                return false;
            if (!ParseDouble(value, us) || us <= 0) {
                error = "--clock takes a period in microseconds, not \"" + value + "\"";
                return false;
            }
            options.clockUs = static_cast<float>(us);
            haveClock = true;
        } else if (arg == "--channel") {
            long long c = 0;
            if (!takeValue())
                return false;
            if (!ParseInt(value, c) || c < 0 || c > 32767) {
                error = "--channel takes a channel number, not \"" + value + "\"";
                return false;
            }
            options.channel = static_cast<int>(c);
            haveChannel = true;
        } else if (arg == "--channels") {
            if (!takeValue())
                return false;
            options.channels.clear();
            size_t from = 0;
            for (;;) {
                size_t comma = value.find(',', from);
                long long c = 0;
                // With several channels the board outputs on channels 0 to n-1, in that order in each scan.
                if (!ParseInt(value.substr(from, comma - from), c) ||
                    c != static_cast<long long>(options.channels.size())) {
                    error = "--channels takes the channels 0 to n-1 in order, such as 0,1,2, not \"" + value + "\"";
                    return false;
                }
                options.channels.push_back(static_cast<int>(c));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            haveChannels = true;
        } else if (arg == "--repeat") {
            long long n = 0;
            if (!takeValue())
                return false;
            if (!ParseInt(value, n) || n < 1 || n > INT32_MAX) {
                error = "--repeat takes a count of passes of 1 or more, not \"" + value + "\"";
                return false;
            }
            options.mode = RunMode::Repeat;
            options.repeat = static_cast<int32_t>(n);
            ++modes;
        } else if (arg == "--duration") {
            if (!takeValue())
                return false;
            if (!ParseDouble(value, options.durationS) || options.durationS <= 0) {
                error = "--duration takes a time in seconds above 0, not \"" + value + "\"";
                return false;
            }
            options.mode = RunMode::Duration;
            ++modes;
        } else if (arg == "--forever") {
            if (!noValue())
                return false;
            options.mode = RunMode::Forever;
            ++modes;
        } else if (arg == "--json") {
            if (!noValue())
                return false;
            options.json = true;
        } else if (arg == "--verify") {
            if (!noValue())
                return false;
            options.verify = true;
        } else if (arg == "--tolerance") {
            if (!takeValue())
                return false;
            if (!ParseDouble(value, options.toleranceLsb) || options.toleranceLsb < 0) {
                error = "--tolerance takes a number of codes of 0 or more, not \"" + value + "\"";
                return false;
            }
            haveTolerance = true;
        } else if (arg == "--strict") {
            if (!noValue())
                return false;
            options.strict = true;
        } else if (arg == "--format") {
            if (!takeValue())
                return false;
            if (!ParseFormatName(value, options.format.format)) {
                error = "no format \"" + value + "\": auto, text, csv, wav, npy, f32 or i16";
                return false;
            }
        } else if (arg == "--column") {
            if (!takeValue())
                return false;
            options.column = value;
        } else if (arg == "--gain") {
            if (!takeValue())
                return false;
            if (!ParseDouble(value, options.format.gain)) {
                error = "--gain takes a number, not \"" + value + "\"";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            error = "one file only: \"" + arg + "\" is a second";
            return false;
        }
    }
    if (options.help || options.version)
        return true;
    if (options.file.empty())
        error = "no file to play";
    else if (options.device.empty())
        error = "--device is missing (QAN000 for the simulated board, comedi0 for a real one)";
    else if (!haveRange)
        error = "--range is missing";
    else if (!haveClock)
        error = "--clock is missing";
    else if (modes > 1)
        error = "--repeat, --duration and --forever exclude one another";
    else if (haveChannel && haveChannels)
        error = "--channel and --channels exclude one another";
    else if (haveChannels && !options.column.empty())
        error = "--channels takes the file's columns in order, and --column picks one: give one of them";
    else if (!options.rangeIndices.empty() && options.rangeIndices.size() != OutputChannels(options).size())
        error = "--range takes one range, or one for each channel: " + std::to_string(options.rangeIndices.size()) +
            " ranges for " + std::to_string(OutputChannels(options).size()) + " channels";
    else if (haveTolerance && !options.verify)
        error = "--tolerance goes with --verify";
    return error.empty();
}
