// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_options.h"

#include <charconv>
#include <numeric>

#include "output_ranges.h"

namespace {

bool ParseInt(const std::string &text, long long &value)
{
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && p == end;
}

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

}  // namespace

const char *MeasureUsage()
{
    return "usage: tandrel-measure --device QAN000|comediN --range CODE|LABEL [--channel C] [--input C]\n"
           "                      [--static [--codes all|N] [--average K]] [--dynamic [--samples N] [--cycles M]]\n"
           "                      [--limits FILE] [--json] [--junit FILE] [--plot FILE.png|.svg] [--serial TEXT]\n";
}

int64_t CoherentCycles(int64_t samples)
{
    for (int64_t m = samples / 32; m > 1; --m)
        if (IsPrime(m) && std::gcd(m, samples) == 1)
            return m;
    return 1;
}

bool ParseMeasureOptions(const std::vector<std::string> &args, MeasureOptions &options, std::string &error)
{
    bool haveCodes = false, haveAverage = false, haveSamples = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string value;
        auto takeValue = [&]() {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // A whole number from `low` to `high` for the option, or a usage error naming what it takes.
        auto takeCount = [&](long long low, long long high, const char *what, long long &n) {
            if (!takeValue())
                return false;
            if (!ParseInt(value, n) || n < low || n > high) {
                error = arg;
                error += " takes ";
                error += what;
                error += ", not \"" + value + "\"";
                return false;
            }
            return true;
        };
        long long n = 0;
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
            long long code = 0;
            bool numeric = ParseInt(value, code);
            options.rangeCode = -1;
            for (const OutputRange &r : kOutputRanges)
                if ((numeric && r.code == code) || value == r.label) {
                    options.rangeCode = r.code;
                    options.rangeLabel = r.label;
                }
            if (options.rangeCode < 0) {
                error = "no output range \"" + value + "\": give a code such as 1 or a label such as \"-5 - +5V\"";
                return false;
            }
        } else if (arg == "--channel") {
            if (!takeCount(0, 32767, "a channel number", n))
                return false;
            options.channel = static_cast<int>(n);
        } else if (arg == "--input") {
            if (!takeCount(0, 32767, "a channel number", n))
                return false;
            options.input = static_cast<int>(n);
        } else if (arg == "--static") {
            options.staticTest = true;
        } else if (arg == "--codes") {
            if (i + 1 < args.size() && args[i + 1] == "all") {
                options.codes = 0;
                ++i;
            } else if (!takeCount(2, 65536, "all or a count of codes from 2 to 65536", n)) {
                return false;
            } else {
                options.codes = n == 65536 ? 0 : n;
            }
            haveCodes = true;
        } else if (arg == "--average") {
            if (!takeCount(1, 1024, "a count of readings from 1 to 1024", n))
                return false;
            options.average = static_cast<int>(n);
            haveAverage = true;
        } else if (arg == "--dynamic") {
            options.dynamicTest = true;
        } else if (arg == "--samples") {
            if (!takeCount(64, kMostSamples, "a count of samples from 64 to 67108864", n))
                return false;
            options.samples = n;
            haveSamples = true;
        } else if (arg == "--cycles") {
            if (!takeCount(1, kMostSamples, "a count of cycles of 1 or more", n))
                return false;
            options.cycles = n;
        } else if (arg == "--limits") {
            if (!takeValue())
                return false;
            options.limitsFile = value;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--junit") {
            if (!takeValue())
                return false;
            options.junitFile = value;
        } else if (arg == "--plot") {
            if (!takeValue())
                return false;
            auto endsWith = [&](const char *e) {
                std::string s(e);
                return value.size() > s.size() && value.compare(value.size() - s.size(), s.size(), s) == 0;
            };
            if (!endsWith(".png") && !endsWith(".svg")) {
                error = "--plot writes a .png or a .svg file, not \"" + value + "\"";
                return false;
            }
            options.plotFile = value;
        } else if (arg == "--serial") {
            if (!takeValue())
                return false;
            options.serial = value;
        } else {
            error = (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument ") + arg;
            return false;
        }
    }
    if (options.help || options.version)
        return true;
    if (options.device.empty() || options.rangeCode < 0) {
        error = "--device and --range are needed";
        return false;
    }
    if (!options.staticTest && !options.dynamicTest) {
        error = "--static, --dynamic or both say what to measure";
        return false;
    }
    if ((haveCodes || haveAverage) && !options.staticTest) {
        error = "--codes and --average belong to --static";
        return false;
    }
    if ((haveSamples || options.cycles) && !options.dynamicTest) {
        error = "--samples and --cycles belong to --dynamic";
        return false;
    }
    if (options.dynamicTest) {
        if (!options.cycles)
            options.cycles = CoherentCycles(options.samples);
        if (2 * options.cycles >= options.samples || std::gcd(options.cycles, options.samples) != 1) {
            error = "--cycles takes a count below half the samples with no common factor with them, not " +
                std::to_string(options.cycles) + " for " + std::to_string(options.samples) + " samples";
            return false;
        }
    }
    if (options.input < 0)
        options.input = options.channel;
    return true;
}
