// SPDX-License-Identifier: GPL-3.0-or-later
// The figures tandrel-measure reports, each against its limit from a limits
// file (TOML, one file for a board type): a bound on the figure's magnitude,
// a floor for the figures where more is better, a ceiling for THD (a level
// in dB below the fundamental), `true` for monotonic, and the most missing
// codes allowed.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class LimitKind { Magnitude, Floor, Ceiling, Required, MostCount };

struct FigureRule {
    const char *key;
    LimitKind kind;
    const char *unit;  // for the text report
};

// Every figure, in the order they are reported.
const std::vector<FigureRule> &FigureRules();

struct Limits {
    std::vector<std::pair<std::string, double>> bounds;  // a key and its limit (1 for true, 0 for false)
    std::optional<double> Of(const std::string &key) const;
};

// Reads the limits file; false with the exit status (64 for an unknown key
// or a value of the wrong type, 65 for a file that is no TOML, 66 for one
// that cannot be read) and a message naming the file.
bool ReadLimits(const std::string &path, Limits &limits, int &status, std::string &error);

struct Figure {
    std::string key;
    LimitKind kind = LimitKind::Magnitude;
    std::optional<double> value;  // none where it could not be measured (noise from one reading)
    std::optional<double> limit;
    std::optional<bool> pass;  // none where no limit was given
};

// The figure against its limit, if any.
Figure Judge(const FigureRule &rule, std::optional<double> value, const Limits &limits);
