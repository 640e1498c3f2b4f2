// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_options.h"

#include <numeric>
#include <utility>

#include "command_line.h"
#include "output_ranges.h"

namespace {

// Trial division by each d while d * d does not exceed n, enough because a composite number has a
// divisor no greater than its root. Anything below 2, negatives too, is not prime.
bool IsPrime(int64_t n)
{
    if (n < 2)
        return false;
    for (int64_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// Most samples a sine may have: the board's output memory.
constexpr long long kMostSamples = 67108864;

// What was given, for the checks of the whole line.
struct Given {
    // Set when the option appears, since the values alone cannot tell: --average 4 leaves the same
    // 4 as no --average at all, yet the first must be refused without --static.
    bool codes = false, average = false, samples = false, cycles = false;
};

// A whole number into an int field.
Take WholeInto(int &target, long long low, long long high, const char *what, bool *given = nullptr)
{
    // The lambda keeps a reference to the target, so the target must outlive the returned Take. An
    // empty string means the value was accepted, and only then is the target written. The cast to
    // int relies on the caller's bounds fitting an int, as 32767 and 1024 do.
    return [&target, low, high, what, given](const std::string &value) {
        long long n = 0;
        std::string takes = Whole(n, low, high, what, given)(value);
        if (takes.empty())
            target = static_cast<int>(n);
        return takes;
    };
}

Take WholeInto(int64_t &target, long long low, long long high, const char *what, bool *given = nullptr)
{
    // Parsing goes through a long long because int64_t may be a different type of the same width
    // (long on 64-bit Linux), and a reference to one does not bind to the other.
    return [&target, low, high, what, given](const std::string &value) {
        long long n = 0;
        std::string takes = Whole(n, low, high, what, given)(value);
        if (takes.empty())
            target = n;
        return takes;
    };
}

// The entries hold references into o and given, so both must live for as long as the table is
// used.
std::vector<Option> MeasureOptionTable(MeasureOptions &o, Given &given)
{
    std::vector<Option> table = {
        {"--device", "QAN000|comediN", "the board: the simulated QAN000, or a real one's comedi device",
            Text(o.device)},
        {"--range", "CODE|LABEL", "the output range, by its code or label (tandrel-run --list-ranges)",
            [&o](const std::string &value) {
                int index = 0;
                if (std::string takes = RangeIndex(index)(value); !takes.empty())
                    return takes;
                // Code and label are taken from the same entry, so the label in the reports
                // belongs to the range that is used.
                o.rangeCode = kOutputRanges[index].code;
                o.rangeLabel = kOutputRanges[index].label;
                return std::string();
            }},
        {"--channel", "C", "the output channel to measure (0 unless given)",
            WholeInto(o.channel, 0, 32767, "a channel number")},
        {"--input", "C", "the analog input that reads it back (the output's number unless given)",
            WholeInto(o.input, 0, 32767, "a channel number")},
        {"--static", nullptr, "offset, gain, INL, DNL, monotonicity, missing codes and noise from a sweep of codes",
            Flag(o.staticTest)},
        {"--codes", "all|N", "the codes swept: all, or N spread evenly with both ends (all unless given)",
            [&o, &given](const std::string &value) {
                given.codes = true;
                if (value == "all") {
                    // Zero stands for every code, which leaves the number of codes to be settled
                    // once the board is known.
                    o.codes = 0;
                    return std::string();
                }
                long long n = 0;
                if (!ParseWhole(value, n) || n < 2 || n > 65536)
                    return std::string("all or a count of codes from 2 to 65536");
                // 65536 is folded into the same 0 as "all", so that count never appears as an
                // explicit one. The least count is 2, because the sweep includes both ends.
                o.codes = n == 65536 ? 0 : n;
                return std::string();
            }},
        {"--average", "K", "readings of each code (4 unless given)",
            WholeInto(o.average, 1, 1024, "a count of readings", &given.average)},
        {"--dynamic", nullptr, "SNR, SINAD, THD, SFDR and ENOB of a coherently sampled sine", Flag(o.dynamicTest)},
        {"--samples", "N", "the sine's samples (4096 unless given)",
            WholeInto(o.samples, 64, kMostSamples, "a count of samples", &given.samples)},
        {"--cycles", "M", "its cycles, with no common factor with N (a prime near N/32 unless given)",
            WholeInto(o.cycles, 1, kMostSamples, "a count of cycles", &given.cycles)},
        {"--limits", "FILE", "a TOML file of limits, by the figures' names", Text(o.limitsFile)},
        {"--json", nullptr, "the figures as one JSON document", Flag(o.json)},
        {"--junit", "FILE", "a JUnit XML report, a test case a figure", Text(o.junitFile)},
        {"--plot", "FILE.png|.svg", "INL and DNL against code, and the spectrum",
            [&o](const std::string &value) {
                // The name must be longer than the ending, so a bare ".png" is refused, and the
                // subtraction in compare cannot wrap below zero. The comparison is case-sensitive:
                // "a.PNG" is refused.
                auto endsWith = [&value](const std::string &e) {
                    return value.size() > e.size() && value.compare(value.size() - e.size(), e.size(), e) == 0;
                };
                if (!endsWith(".png") && !endsWith(".svg"))
                    return std::string("a .png or a .svg file");
                o.plotFile = value;
                return std::string();
            }},
        {"--serial", "TEXT", "the board's serial number, for the reports", Text(o.serial)},
    };
    return WithHelpAndVersion(std::move(table), o.help, o.version);
}

}  // namespace

std::string MeasureUsage()
{
    // Throwaway targets: the table is built here only for its help texts, and the one source of
    // options keeps help and parser in step.
    MeasureOptions o;
    Given given;
    return "usage: tandrel-measure --device QAN000|comediN --range CODE|LABEL [--channel C] [--input C]\n"
           "                      [--static [--codes all|N] [--average K]] [--dynamic [--samples N] [--cycles M]]\n"
           "                      [--limits FILE] [--json] [--junit FILE] [--plot FILE.png|.svg] [--serial TEXT]\n" +
        OptionHelp(MeasureOptionTable(o, given));
}

int64_t CoherentCycles(int64_t samples)
{
    // Walks down from samples / 32 to the first prime that shares no factor. 4096 gives 128, which
    // is not prime, then 127, which is taken. 4064 starts at 127, which divides it, and goes on to
    // 113. 64 starts at 2, which divides it, so the loop ends and 1 is returned.
    for (int64_t m = samples / 32; m > 1; --m)
        if (IsPrime(m) && std::gcd(m, samples) == 1)
            return m;
    return 1;
}

bool ParseMeasureOptions(const std::vector<std::string> &args, MeasureOptions &options, std::string &error)
{
    // The options must come in with their defaults: a negative rangeCode is how a missing --range
    // is noticed. On failure they may already be partly filled.
    Given given;
    std::vector<std::string> operands;
    if (!ParseCommandLine(args, MeasureOptionTable(options, given), operands, error))
        return false;
    // Help and version return before the checks below, so they work without a device or range.
    if (options.help || options.version)
        return true;
    if (!operands.empty()) {
        error = "unexpected argument " + operands.front();
        return false;
    }
    if (options.device.empty() || options.rangeCode < 0) {
        error = "--device and --range are needed";
        return false;
    }
    if (!options.staticTest && !options.dynamicTest) {
        error = "--static, --dynamic or both say what to measure";
        return false;
    }
    if ((given.codes || given.average) && !options.staticTest) {
        error = "--codes and --average belong to --static";
        return false;
    }
    if ((given.samples || given.cycles) && !options.dynamicTest) {
        error = "--samples and --cycles belong to --dynamic";
        return false;
    }
    if (options.dynamicTest) {
        // Chosen only after the whole line is parsed, since --samples may come after --cycles or
        // be absent. The choice passes the check below, as it is at most 1/32 of the samples and
        // shares no factor with them.
        if (!given.cycles)
            options.cycles = CoherentCycles(options.samples);
        // At half the samples or more the sine would reach the Nyquist limit: 32 cycles in 64
        // samples are refused. A common factor would make the samples repeat the same phases: 128
        // cycles in 4096 samples would visit only 32 of them.
        if (2 * options.cycles >= options.samples || std::gcd(options.cycles, options.samples) != 1) {
            error = "--cycles takes a count below half the samples with no common factor with them, not " +
                std::to_string(options.cycles) + " for " + std::to_string(options.samples) + " samples";
            return false;
        }
    }
    // Done last so that it follows --channel wherever that stood on the line.
    if (options.input < 0)
        options.input = options.channel;
    return true;
}
