// SPDX-License-Identifier: GPL-3.0-or-later
// The measure library's figures of samples in a file, as JSON, for the tests
// that hold them against numpy:
//   measure_figures static FILE LOW HIGH ZERO        FILE: lines "code value", a line a reading
//   measure_figures dynamic FILE FULL_SCALE H none|hann|blackman-harris [BIN]
//                                                    FILE: a sample a line
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dynamic_figures.h"
#include "static_figures.h"

namespace {

// Turns a text file of numbers into one JSON object on standard output. main chooses the mode from
// the first argument and the argument count; Static gathers the readings by code before it
// computes, while Dynamic hands over the samples in file order. Both write their doubles through
// Number and List, so a NaN or an infinity comes out as null, since JSON has no form for either.
// The functions share no state: what they need comes in as arguments.
std::string Number(double v)
{
    if (!std::isfinite(v))
        return "null";
    char text[40];
    // 17 significant digits are enough for a reader to get the same double back. The longest such
    // text, with sign, point and an exponent like e-308, is 24 characters, so 40 leaves room.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string List(const std::vector<double> &values)
{
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + Number(values[i]);
    return s + "]";
}

int Static(const char *path, double low, double high, double zero)
{
    std::ifstream in(path);
    // Lines for one code may lie anywhere in the file: "5 1.0", "3 0.5", "5 1.2" give 3 with {0.5}
    // and 5 with {1.0, 1.2}. The map also puts the readings in ascending order of code.
    std::map<int64_t, std::vector<double>> byCode;
    long long code = 0;
    double value = 0;
    while (in >> code >> value)
        byCode[code].push_back(value);
    std::vector<CodeReading> readings;
    readings.reserve(byCode.size());
    for (const auto &[c, values] : byCode)
        readings.push_back(ReadingOf(c, values));
    StaticFigures f = ComputeStaticFigures(readings, {low, high, zero, 65536});
    // Only the opening bracket is put here; the closing one stands in the format string below,
    // after its %s. List, in contrast, closes its own.
    std::string missing = "[";
    for (size_t i = 0; i < f.missingCodes.size(); ++i)
        missing += (i ? "," : "") + std::to_string(f.missingCodes[i]);
    // Conversions and arguments pair up by position, so a figure added to one must be added at the
    // same place in the other. The strings from Number and List are temporaries that last until
    // the whole printf call ends, which keeps their c_str() pointers valid. The codes are cast
    // because %lld takes a long long.
    std::printf("{\"offset_lsb\": %s, \"offset_pct_fs\": %s, \"gain_error_lsb\": %s, \"gain_error_pct_fs\": %s,\n"
                " \"inl_endpoint_lsb\": %s, \"inl_endpoint_code\": %lld, \"inl_best_fit_lsb\": %s,"
                " \"inl_best_fit_code\": %lld,\n \"dnl_lsb\": %s, \"dnl_code\": %lld, \"adjacent\": %s,"
                " \"monotonic\": %s, \"missing_codes\": %s], \"noise_lsb\": %s,\n"
                " \"inl_endpoint\": %s,\n \"inl_best_fit\": %s,\n \"dnl\": %s}\n",
        Number(f.offsetLsb).c_str(), Number(f.offsetPctFs).c_str(), Number(f.gainErrorLsb).c_str(),
        Number(f.gainErrorPctFs).c_str(), Number(f.inlEndPoint.lsb).c_str(), static_cast<long long>(f.inlEndPoint.code),
        Number(f.inlBestFit.lsb).c_str(), static_cast<long long>(f.inlBestFit.code), Number(f.dnl.lsb).c_str(),
        static_cast<long long>(f.dnl.code), f.adjacent ? "true" : "false", f.monotonic ? "true" : "false",
        missing.c_str(), Number(f.noiseLsb).c_str(), List(f.inlEndPointLsb).c_str(), List(f.inlBestFitLsb).c_str(),
        List(f.dnlLsb).c_str());
    return 0;
}

int Dynamic(const char *path, double fullScale, int harmonics, const std::string &window, size_t bin)
{
    std::ifstream in(path);
    std::vector<double> samples;
    double v = 0;
    while (in >> v)
        samples.push_back(v);
    DynamicOptions options;
    options.fullScaleAmplitude = fullScale;
    options.highestHarmonic = harmonics;
    // A window name other than these two, "none" included, selects None without an error.
    options.window = window == "hann" ? SpectrumWindow::Hann
        : window == "blackman-harris" ? SpectrumWindow::BlackmanHarris
                                      : SpectrumWindow::None;
    options.fundamentalBin = bin;
    DynamicFigures f = ComputeDynamicFigures(samples, options);
    std::string h = "[";
    for (size_t i = 0; i < f.harmonics.size(); ++i) {
        const Harmonic &x = f.harmonics[i];
        // The std::string around the comma makes the chain a string addition; two literals cannot
        // be added as pointers.
        h += std::string(i ? "," : "") + "{\"order\": " + std::to_string(x.order) +
            ", \"bin\": " + std::to_string(x.bin) + ", \"dbc\": " + Number(x.dbc) +
            ", \"own\": " + (x.own ? "true" : "false") + "}";
    }
    h += "]";
    std::printf("{\"fundamental_bin\": %zu, \"amplitude\": %s, \"sinad_db\": %s, \"snr_db\": %s, \"thd_db\": %s,\n"
                " \"sfdr_db\": %s, \"spur_bin\": %zu, \"enob\": %s, \"harmonics\": %s,\n"
                " \"fit\": {\"amplitude\": %s, \"cycles_per_sample\": %s, \"phase\": %s, \"offset\": %s,"
                " \"residual_rms\": %s, \"converged\": %s},\n \"fit_sinad_db\": %s, \"fit_enob\": %s,\n"
                " \"power\": %s,\n \"amplitude_spectrum\": %s}\n",
        f.fundamentalBin, Number(f.amplitude).c_str(), Number(f.sinadDb).c_str(), Number(f.snrDb).c_str(),
        Number(f.thdDb).c_str(), Number(f.sfdrDb).c_str(), f.spurBin, Number(f.enob).c_str(), h.c_str(),
        Number(f.fit.amplitude).c_str(), Number(f.fit.cyclesPerSample).c_str(), Number(f.fit.phase).c_str(),
        Number(f.fit.offset).c_str(), Number(f.fit.residualRms).c_str(), f.fit.converged ? "true" : "false",
        Number(f.fitSinadDb).c_str(), Number(f.fitEnob).c_str(), List(f.spectrum.power).c_str(),
        List(f.spectrum.amplitude).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program's name too, so 6 means the mode and four operands.
    if (mode == "static" && argc == 6)
        return Static(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
    if (mode == "dynamic" && (argc == 6 || argc == 7))
        return Dynamic(argv[2], std::atof(argv[3]), std::atoi(argv[4]), argv[5],
            argc == 7 ? static_cast<size_t>(std::atoll(argv[6])) : 0);
    // Reached on an unknown mode or a wrong count; the message goes to stderr, so stdout carries
    // nothing but JSON.
    std::fprintf(stderr, "usage: measure_figures static FILE LOW HIGH ZERO | dynamic FILE FULL_SCALE H WINDOW [BIN]\n");
    return 64;
}
