// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of every program: a table of options, each with the name
// of its value and a line of help, parsed by the same rules and answered
// with the same errors everywhere. It prints nothing and exits nowhere, so
// that a program's options are tested in-process.
//
// The rules: `--name value` and `--name=value` alike; an option without a
// value refuses one (`--json=1`); the last of a repeated option wins; `--`
// ends the options, and every word after it is an operand, as is `-` alone;
// any other word that starts with `-` and names no option is an error.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Option {
    const char *name;   // "--clock"
    const char *value;  // the value's name in the help ("US"); null for an option that takes none
    const char *help;   // its line in the help; null for one left out of it (such as -h beside --help)
    // Takes the option's value (empty for one that takes none): empty when it
    // is taken, else what the option takes, for the error `--clock takes WHAT,
    // not "VALUE"`.
    std::function<std::string(const std::string &value)> take;
};

// Parses args (argv[1..argc)) by the table: each option's take sees its value,
// and the words that are no option go to operands in their order. False on
// the first error, with error saying what is wrong in one line.
bool ParseCommandLine(const std::vector<std::string> &args, const std::vector<Option> &options,
    std::vector<std::string> &operands, std::string &error);

// A program's table, ended with the rows every program has: --help (and -h)
// and --version.
std::vector<Option> WithHelpAndVersion(std::vector<Option> options, bool &help, bool &version);

// The options' lines of help, as --help prints them below the usage.
std::string OptionHelp(const std::vector<Option> &options);

// A usage error as a program prints it on standard error:
// "PROGRAM: ERROR (PROGRAM --help shows the options)\n".
std::string UsageErrorLine(const char *program, const std::string &error);

// Takes for the table's common kinds of value. Each sets its target (and
// *given, if given) when the value is of the kind.
using Take = std::function<std::string(const std::string &value)>;
Take Flag(bool &target);
// For an option without a value that does more than set a flag: act.
Take Act(std::function<void()> act);
Take Text(std::string &target, bool *given = nullptr);
// A number (decimal, as C's strtod reads it without hex, infinity or NaN)
// from low to high, both included; what says what it stands for ("a period in
// microseconds"), and the error gives the bounds unless both are infinite.
Take Number(double &target, double low, double high, const char *what, bool *given = nullptr);
// A whole decimal number from low to high.
Take Whole(long long &target, long long low, long long high, const char *what, bool *given = nullptr);
// A value that parse takes (true), else one of those that list names ("auto,
// text or csv").
Take Choice(std::function<bool(const std::string &value)> parse, std::string list);
// An output range of the console's list, by FindOutputRange: the index.
Take RangeIndex(int &target, bool *given = nullptr);
// A sampling clock period in microseconds, within the device library's
// limits (1 to 1e7).
Take ClockPeriod(double &target, bool *given = nullptr);

// A whole number or a finite number, the whole text of value; false for anything else.
bool ParseWhole(const std::string &value, long long &number);
bool ParseNumber(const std::string &value, double &number);
