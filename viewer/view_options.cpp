// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_options.h"

#include <cstdio>
#include <utility>

#include "command_line.h"

namespace {

// clang-format off
const char kUsage[] =
    "usage: tandrel-view [--clock US] [--range RANGE] [--time] [FILE...]\n"
    "       tandrel-view --stats|--json [--strict] [--clock US] [--range RANGE] FILE...\n"
    "       tandrel-view --export OUT.png|OUT.svg [--strict] [--size WxH] [--clock US] [--range RANGE] [--time] FILE...\n"
    "       tandrel-view --follow CAPTURE [--waveform FILE] [--window MS]\n"
    "       tandrel-view --list-ranges\n"
    "RANGE is a range's code or label, as --list-ranges prints them. --format FORMAT (text, csv, wav,\n"
    "npy, f32, i16) reads every FILE so; by default each goes by its name and start, and .csv and .txt\n"
    "files are read as the console reads them.\n";
// clang-format on

// The forms given, in order, for the check that one is given at most.
struct Given {
    // Gains an entry for each form option parsed, repeats included. ViewOptions::mode alone would
    // keep only the last one, and a clash between two forms would go unseen.
    std::vector<ViewOptions::Mode> modes;
};

// The handlers in the table write through references to o and given, so both must outlive it. A
// handler returns an empty string when it accepts its value, else the words for what the option
// takes.
std::vector<Option> ViewOptionTable(ViewOptions &o, Given &given)
{
    // The entries below capture this lambda by copy, since it is a local that is gone by the time
    // they run; the copies still refer to the caller's o and given.
    auto mode = [&o, &given](ViewOptions::Mode m) {
        o.mode = m;
        given.modes.push_back(m);
    };
    auto path = [](QString &target) {
        return [&target](const std::string &value) {
            target = QString::fromLocal8Bit(value);
            return std::string();
        };
    };
    std::vector<Option> table = {
        {"--stats", nullptr, "print each file's figures", Act([mode] { mode(ViewOptions::Stats); })},
        {"--json", nullptr, "print the figures as one JSON document", Act([&o, mode] {
             // Records the same mode as --stats, so that the two given together count as one form
             // in ParseViewOptions.
             mode(ViewOptions::Stats);
             o.json = true;
         })},
        {"--export", "OUT", "render the plot into OUT.png or OUT.svg without a window",
            [&o, mode](const std::string &value) {
                mode(ViewOptions::Export);
                o.output = QString::fromLocal8Bit(value);
                // The ending is matched without regard to case, so OUT.PNG passes as well. Mode
                // and name are stored before this check, and o keeps them even when the name is
                // refused.
                if (!o.output.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
                    !o.output.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
                    return std::string("a name that ends in .png or .svg");
                return std::string();
            }},
        {"--follow", "CAPTURE", "follow the simulated board's capture file",
            [&o, mode](const std::string &value) {
                mode(ViewOptions::Follow);
                o.capture = QString::fromLocal8Bit(value);
                return std::string();
            }},
        {"--list-ranges", nullptr, "print the output ranges, a code and a label a line",
            Act([mode] { mode(ViewOptions::ListRanges); })},
        {"--strict", nullptr, "with --stats, --json or --export: fail on lines that are not numbers", Flag(o.strict)},
        {"--clock", "US", "the sampling clock period in microseconds", ClockPeriod(o.clockUs, &o.clockGiven)},
        {"--range", "RANGE", "the output range, by its code or label", RangeIndex(o.rangeIndex, &o.rangeGiven)},
        {"--format", "FORMAT", "read every file as text, csv, wav, npy, f32 or i16 (auto: by its name and start)",
            Choice([&o](const std::string &value) { return ParseFormatName(value, o.format); }, FormatNameList())},
        {"--time", nullptr, "time on the horizontal axis rather than sample numbers", Flag(o.time)},
        {"--size", "WxH", "with --export: the picture's size in pixels",
            [&o](const std::string &value) {
                int w = 0, h = 0;
                char end = 0;
                // The %c is there to catch anything after the height: 1200x600 converts two fields
                // and passes, 1200x600px converts a third and is refused, and 1200 alone converts
                // only one.
                if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w < 100 || h < 100 || w > 10000 ||
                    h > 10000)
                    return std::string("WIDTHxHEIGHT in pixels, each from 100 to 10000");
                o.width = w;
                o.height = h;
                return std::string();
            }},
        {"--waveform", "FILE", "with --follow: the waveform played, for its pass length", path(o.waveform)},
        {"--window", "MS", "with --follow: the time shown, in milliseconds",
            [&o](const std::string &value) {
                double ms = 0;
                // Number makes a handler that fills a double, so it is called here at once on a
                // local one, and the result is then cut to whole milliseconds: 250.7 is kept as
                // 250.
                if (std::string takes = Number(ms, 1, 600000, "a time in milliseconds")(value); !takes.empty())
                    return takes;
                o.windowMs = static_cast<int>(ms);
                return std::string();
            }},
    };
    return WithHelpAndVersion(std::move(table), o.help, o.version);
}

}  // namespace

std::string ViewHelp()
{
    // The help is built from the same table that parses, so the two cannot drift apart; the table
    // needs something to refer to, and these two locals serve until the return.
    ViewOptions options;
    Given given;
    return std::string(kUsage) + "\n" + OptionHelp(ViewOptionTable(options, given));
}

// The handlers fill o one option at a time, so rules that join several options are checked here,
// after the whole line is parsed. The result is read from error at the end, which must therefore
// be empty unless a check below has set it.
bool ParseViewOptions(const std::vector<std::string> &args, ViewOptions &o, std::string &error)
{
    Given given;
    std::vector<std::string> files;
    if (!ParseCommandLine(args, ViewOptionTable(o, given), files, error))
        return false;
    for (const std::string &file : files)
        o.files << QString::fromLocal8Bit(file);
    // Help and version win over the rules below: --stats --help is accepted though no file is
    // named.
    if (o.help || o.version)
        return true;
    // With no form given the loop does not run and oneMode stays true, so front() is not called on
    // an empty list. Two times --export passes this loop as equal modes and is refused by the size
    // test after it.
    bool oneMode = true;
    for (ViewOptions::Mode m : given.modes)
        oneMode &= m == given.modes.front();
    // --stats and --json, given together or again, are one form; any other goes alone.
    if (!oneMode || (given.modes.size() > 1 && given.modes.front() != ViewOptions::Stats))
        error = "--stats, --export, --follow and --list-ranges go one at a time";
    else if (o.mode == ViewOptions::Stats && o.files.isEmpty())
        error = "--stats needs a file";
    else if (o.strict && o.mode != ViewOptions::Stats && o.mode != ViewOptions::Export)
        error = "--strict goes with --stats, --json or --export";
    else if (o.mode == ViewOptions::ListRanges && !o.files.isEmpty())
        error = "--list-ranges takes no file";
    else if (o.mode == ViewOptions::Export && o.files.isEmpty())
        error = "--export needs a file to plot";
    else if (o.mode == ViewOptions::Follow && !o.files.isEmpty())
        error = "--follow takes the capture file only";
    return error.empty();
}
