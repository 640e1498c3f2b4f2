// SPDX-License-Identifier: GPL-3.0-or-later
#include "figure_limits.h"

#include <cmath>
#include <toml++/toml.h>

#include "exit_status.h"
#include "outcome.h"

namespace {

// "FILE: NAME WHAT", the error of a key of the file.
std::string Refusal(const std::string &path, const std::string &name, const char *what)
{
    std::string text = path;
    text += ": ";
    text += name;
    text += what;
    return text;
}

}  // namespace

const std::vector<FigureRule> &FigureRules()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. ReadLimits accepts just the keys listed here, and the kind decides both what a key
    // may hold and how Judge compares it.
    static const std::vector<FigureRule> rules = {
        {"offset_lsb", LimitKind::Magnitude, "LSB"},
        {"offset_pct_fs", LimitKind::Magnitude, "% FS"},
        {"gain_error_lsb", LimitKind::Magnitude, "LSB"},
        {"gain_error_pct_fs", LimitKind::Magnitude, "% FS"},
        {"inl_endpoint_lsb", LimitKind::Magnitude, "LSB"},
        {"inl_best_fit_lsb", LimitKind::Magnitude, "LSB"},
        {"dnl_lsb", LimitKind::Magnitude, "LSB"},
        {"monotonic", LimitKind::Required, ""},
        {"missing_codes", LimitKind::MostCount, "codes"},
        {"noise_lsb", LimitKind::Magnitude, "LSB RMS"},
        {"snr_db", LimitKind::Floor, "dB"},
        {"sinad_db", LimitKind::Floor, "dB"},
        {"thd_db", LimitKind::Ceiling, "dBc"},
        {"sfdr_db", LimitKind::Floor, "dBc"},
        {"enob", LimitKind::Floor, "bits"},
    };
    return rules;
}

std::optional<double> Limits::Of(const std::string &key) const
{
    // The first match wins, so if a second file is read into the same Limits, its bound for a
    // repeated key has no effect. An empty result means no limit, which differs from a bound of 0.
    for (const auto &[k, v] : bounds)
        if (k == key)
            return v;
    return std::nullopt;
}

bool ReadLimits(const std::string &path, Limits &limits, int &status, std::string &error)
{
    // Tried before parsing so that a file that cannot be opened gets its own status and reason,
    // apart from one whose text is malformed.
    if (Outcome why = WhyCannotOpen(path.c_str()); !why) {
        status = kExitNoInput;
        error = path + ": " + OutcomeWords(why);
        return false;
    }
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error &e) {
        status = kExitData;
        const auto &at = e.source().begin;
        error = path + ":" + std::to_string(at.line) + ": " + std::string(e.description());
        return false;
    }
    // Set once for every refusal in the loop. It is still set when the function returns true, so
    // status has a meaning only with a false result.
    status = kExitUsage;
    for (const auto &[key, node] : table) {
        std::string name(key.str());
        const FigureRule *rule = nullptr;
        for (const FigureRule &s : FigureRules())
            if (name == s.key)
                rule = &s;
        if (!rule) {
            // The name carries the opening quote and the text after it begins with the closing
            // one.
            error = Refusal(path, "\"" + name,
                "\" is no figure (offset_lsb, inl_endpoint_lsb, sinad_db, ...: see man tandrel-measure)");
            return false;
        }
        double bound = 0;
        if (rule->kind == LimitKind::Required) {
            if (!node.is_boolean()) {
                error = Refusal(path, name, " takes true or false");
                return false;
            }
            // Kept as a number like the other bounds: Judge reads 0 as "not required", so false
            // lets any value pass.
            bound = node.as_boolean()->get() ? 1 : 0;
        } else if (rule->kind == LimitKind::MostCount) {
            // The type is checked as well as the value: 2 is accepted, 2.0 is a float in TOML and
            // is refused.
            if (!node.is_integer() || node.as_integer()->get() < 0) {
                error = Refusal(path, name, " takes the most codes allowed, a whole number such as 0");
                return false;
            }
            bound = static_cast<double>(node.as_integer()->get());
        } else {
            // TOML can write inf and nan as numbers. A nan bound would make each comparison in
            // Judge false, so both are refused here.
            if (!node.is_number() || !std::isfinite(node.value<double>().value_or(NAN))) {
                error = Refusal(path, name, " takes a number");
                return false;
            }
            bound = node.value<double>().value_or(0);
            // No magnitude could meet a negative bound. Floors and ceilings may be negative, as a
            // thd_db of -80 is.
            if (rule->kind == LimitKind::Magnitude && bound < 0) {
                error = Refusal(path, name, " bounds the figure's magnitude and takes a number of 0 or more");
                return false;
            }
        }
        // Bounds are added as the keys are read, so after a refusal limits still holds those
        // accepted before it.
        limits.bounds.emplace_back(name, bound);
    }
    return true;
}

Figure Judge(const FigureRule &rule, std::optional<double> value, const Limits &limits)
{
    Figure f;
    f.key = rule.key;
    f.kind = rule.kind;
    f.value = value;
    f.limit = limits.Of(rule.key);
    // Without a limit the figure is returned with its value, and pass keeps the default Figure
    // gives it.
    if (!f.limit)
        return f;
    if (!value) {
        f.pass = false;  // a limit on what could not be measured is not met
        return f;
    }
    double v = *value, l = *f.limit;
    // The bounds are inclusive: with a dnl_lsb limit of 1, both 1 and -1 pass. For a ceiling lower
    // is better, so a thd_db of -85 meets a limit of -80 and -75 does not.
    switch (rule.kind) {
    case LimitKind::Magnitude: f.pass = std::fabs(v) <= l; break;
    case LimitKind::Floor: f.pass = v >= l; break;
    case LimitKind::Ceiling: f.pass = v <= l; break;
    case LimitKind::Required: f.pass = l == 0 || v != 0; break;
    case LimitKind::MostCount: f.pass = v <= l; break;
    }
    return f;
}
