// SPDX-License-Identifier: LGPL-2.1-or-later
#include "analog_model.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The number of 16-bit codes: a range's span over this is one LSB, so 20 V across gives about
// 0.305 mV. The top code is one less, 65535.
constexpr double kSteps = 65536.0;

// A whole text that is a finite number, in the C locale whatever the process's.
bool ParseNumber(const std::string &text, double &value)
{
    const char *end = text.data() + text.size();
    // from_chars stops at the first character it can't use, so "1.5V" fails on rest == end; it
    // does accept "inf" and "nan", which isfinite then turns away.
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && rest == end && std::isfinite(value);
}

// Being unsigned, this refuses a minus sign, and a number beyond 64 bits comes back as an error
// rather than wrapped.
bool ParseWhole(const std::string &text, uint64_t &value)
{
    const char *end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && rest == end;
}

// Stores one pair in the model, or fills why and returns false. A key given twice keeps its later
// value, except dnl, which adds an entry each time.
bool ParseKey(const std::string &key, const std::string &value, AnalogModel &model, std::string &why)
{
    double number = 0;
    if (key == "offset" || key == "gain" || key == "inl" || key == "noise") {
        if (!ParseNumber(value, number)) {
            why = key + "=" + value + " is no number";
            return false;
        }
        if (key == "noise" && number < 0) {
            why = "noise=" + value + " is below 0";
            return false;
        }
        (key == "offset"        ? model.offset
                : key == "gain" ? model.gain
                : key == "inl"  ? model.inlLsb
                                : model.noiseLsb) = number;
        return true;
    }
    if (key == "seed") {
        if (!ParseWhole(value, model.seed)) {
            why = "seed=" + value + " is no whole number";
            return false;
        }
        return true;
    }
    if (key == "dnl") {
        size_t slash = value.find('/');
        uint64_t code = 0;
        // Code 65535 has no step above it to widen, hence the limit of 65534. The test also has to
        // pass before the code is narrowed to 16 bits below.
        if (slash == std::string::npos || !ParseWhole(value.substr(0, slash), code) || code >= kSteps - 1 ||
            !ParseNumber(value.substr(slash + 1), number)) {
            why = "dnl=" + value + " is not CODE/WIDENING, a code from 0 to 65534 and LSB";
            return false;
        }
        model.wideCodes.push_back({static_cast<uint16_t>(code), number});
        return true;
    }
    why = "\"" + key + "\" is no key (offset, gain, inl, dnl, noise, seed)";
    return false;
}

}  // namespace

double AnalogModel::Value(const Range &range, uint16_t code) const
{
    double ideal = Produced(range, code);
    if (Ideal())
        return ideal;  // exactly the ideal value
    double lsb = (range.high - range.low) / kSteps;
    // x runs from 0 at code 0 to 1 at code 65535, so 4x(1 - x) is 0 at both ends and 1 in the
    // middle; at x = 0.25 the bow is 0.75 of inlLsb.
    double x = code / (kSteps - 1);
    double v = ideal * (1 + gain) + offset + inlLsb * 4 * x * (1 - x) * lsb;
    // A wider step lifts every code above it: with dnl=100/0.5, code 100 stays put and 101 upwards
    // gain half an LSB. Several entries add up.
    for (const WideCode &w : wideCodes)
        if (code > w.code)
            v += w.lsb * lsb;
    return v;
}

double AnalogModel::NoisyValue(const Range &range, uint16_t code, std::mt19937_64 &noise) const
{
    double v = Value(range, code);
    // Without noise the generator is not advanced. The distribution is made anew for each value,
    // so the generator's state alone decides the sequence.
    if (noiseLsb > 0)
        v += std::normal_distribution<double>(0.0, noiseLsb * (range.high - range.low) / kSteps)(noise);
    return v;
}

bool ParseAnalogEntry(const std::string &entry, std::string &name, AnalogModel &model, std::string &why)
{
    // Clears what an earlier use left. After a failure the model may still hold the pairs read
    // before the bad one.
    model = AnalogModel();
    size_t colon = entry.find(':');
    name = entry.substr(0, colon);
    if (name.empty()) {
        why = "it names no board";
        return false;
    }
    if (colon == std::string::npos) {
        why = "it has no key=value";
        return false;
    }
    size_t start = colon + 1;
    // For "A:gain=0.001:seed=7" this takes "gain=0.001", then "seed=7". A colon at the end leaves
    // an empty pair, which is refused.
    for (;;) {
        size_t end = entry.find(':', start);
        std::string pair = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            why = "\"" + pair + "\" is not key=value";
            return false;
        }
        if (!ParseKey(pair.substr(0, equals), pair.substr(equals + 1), model, why))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Entries keep their order and repeated names are kept, so where the library applies them in turn
// the last one wins.
std::vector<NamedModel> ReadAnalogModels()
{
    std::vector<NamedModel> models;
    const char *list = std::getenv("QANDEX_ANALOG");
    std::string entries = list ? list : "";
    size_t start = 0;
    while (start < entries.size()) {
        size_t end = entries.find(',', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string entry = entries.substr(start, end - start);
        // Moved on before the checks below, since each continue would otherwise read the same
        // entry forever.
        start = end + 1;
        if (entry.empty())
            continue;
        NamedModel named;
        std::string why;
        if (!ParseAnalogEntry(entry, named.name, named.model, why)) {
            std::fprintf(stderr,
                "qandex: QANDEX_ANALOG: \"%s\" is no analog model: %s; NAME:key=value:... with offset, gain, inl, "
                "dnl=CODE/WIDENING, noise, seed\n",
                entry.c_str(), why.c_str());
            continue;
        }
        models.push_back(std::move(named));
    }
    return models;
}
