// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "output_ranges.h"

namespace {

// Names match whole, so an abbreviation finds nothing, and the first row of a name wins. The
// result points into options and holds only while that vector is unchanged.
const Option *Find(const std::vector<Option> &options, const std::string &name)
{
    for (const Option &option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

// A bound as the error gives it: 10000000 rather than 1e+07.
std::string Bound(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

// Options take effect as they are met: on an error, targets set by earlier words keep their new
// values. Operands are appended without clearing, while error is emptied first.
bool ParseCommandLine(const std::vector<std::string> &args, const std::vector<Option> &options,
    std::vector<std::string> &operands, std::string &error)
{
    error.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        if (name == "--") {
            operands.insert(operands.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            return true;
        }
        // An empty word has no first character to test, so it becomes an operand along with `-`.
        if (name.size() < 2 || name[0] != '-') {
            operands.push_back(name);
            continue;
        }
        // Only words starting with `--` are split, at the first `=`: `--name=a=b` gives the value
        // `a=b`, while `-h=1` stays whole and is looked up under that name.
        size_t eq = name.rfind("--", 0) == 0 ? name.find('=') : std::string::npos;
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const Option *option = Find(options, name);
        if (!option) {
            error = "unknown option " + name;
            return false;
        }
        if (!option->value && inlineValue) {
            error = name + " takes no value";
            return false;
        }
        if (option->value && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like, so a negative number such as `-5` can
            // be a value; advancing i keeps it from being parsed again as an option.
            value = args[++i];
        }
        if (std::string takes = option->take(value); !takes.empty()) {
            error = name;
            error.append(" takes ").append(takes).append(", not \"").append(value).append("\"");
            return false;
        }
    }
    return true;
}

// The rows go last, so a program's own row of the same name would be found first by Find.
std::vector<Option> WithHelpAndVersion(std::vector<Option> options, bool &help, bool &version)
{
    options.push_back({"--help", nullptr, "print this help", Flag(help)});
    options.push_back({"-h", nullptr, nullptr, Flag(help)});
    options.push_back({"--version", nullptr, "print the version", Flag(version)});
    return options;
}

// The first pass finds the widest head among the rows that have help, and the second pads each
// head to that width plus two spaces.
std::string OptionHelp(const std::vector<Option> &options)
{
    auto head = [](const Option &o) {
        return "  " + std::string(o.name) + (o.value ? " " + std::string(o.value) : "");
    };
    size_t width = 0;
    for (const Option &option : options)
        if (option.help)
            width = std::max(width, head(option).size());
    std::string text;
    for (const Option &option : options) {
        if (!option.help)
            continue;
        std::string line = head(option);
        // The subtraction cannot wrap below zero, since width was taken over these same rows.
        text += line + std::string(width + 2 - line.size(), ' ') + option.help + "\n";
    }
    return text;
}

std::string UsageErrorLine(const char *program, const std::string &error)
{
    return std::string(program) + ": " + error + " (" + program + " --help shows the options)\n";
}

// from_chars skips no leading space and takes no `+`. Stopping short of the end refuses `12x`, and
// a number too large for long long comes back as an error code.
bool ParseWhole(const std::string &value, long long &number)
{
    const char *end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data(), end, number);
    return ec == std::errc() && p == end && !value.empty();
}

bool ParseNumber(const std::string &value, double &number)
{
    const char *end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data(), end, number);
    // from_chars also reads `inf` and `nan`, so isfinite is what refuses them.
    return ec == std::errc() && p == end && std::isfinite(number);
}

// The returned function keeps a reference, so target must outlive the option table; the same holds
// for the other takes with a target.
Take Flag(bool &target)
{
    return [&target](const std::string &) {
        target = true;
        return std::string();
    };
}

Take Act(std::function<void()> act)
{
    return [act = std::move(act)](const std::string &) {
        act();
        return std::string();
    };
}

Take Text(std::string &target, bool *given)
{
    return [&target, given](const std::string &value) {
        target = value;
        if (given)
            *given = true;
        return std::string();
    };
}

Take Number(double &target, double low, double high, const char *what, bool *given)
{
    return [&target, low, high, what, given](const std::string &value) {
        double number = 0;
        // The value is parsed into a local, so a refused one leaves target and *given as they
        // were. With bounds 1 and 1e7, `0.5` is answered with "from 1 to 10000000" after the text
        // of what.
        if (!ParseNumber(value, number) || number < low || number > high)
            return std::isinf(low) && std::isinf(high)
                ? std::string(what)
                : std::string(what) + " from " + Bound(low) + " to " + Bound(high);
        target = number;
        if (given)
            *given = true;
        return std::string();
    };
}

Take Whole(long long &target, long long low, long long high, const char *what, bool *given)
{
    return [&target, low, high, what, given](const std::string &value) {
        long long number = 0;
        if (!ParseWhole(value, number) || number < low || number > high)
            return std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high);
        target = number;
        if (given)
            *given = true;
        return std::string();
    };
}

// The list must not be empty: an empty string means the value was taken, so a refusal would pass
// unnoticed.
Take Choice(std::function<bool(const std::string &value)> parse, std::string list)
{
    return [parse = std::move(parse), list = std::move(list)](
               const std::string &value) { return parse(value) ? std::string() : list; };
}

// Stores the position in kOutputRanges, not the device code: `50` gives index 15.
Take RangeIndex(int &target, bool *given)
{
    return [&target, given](const std::string &value) {
        int index = FindOutputRange(value);
        if (index < 0)
            return std::string("a range's code or label, as --list-ranges prints them");
        target = index;
        if (given)
            *given = true;
        return std::string();
    };
}

Take ClockPeriod(double &target, bool *given)
{
    return Number(target, 1, 1e7, "a period in microseconds", given);
}
