// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board's analog side: what its output really is for a code,
// with the errors QANDEX_ANALOG plants in it, so that measurements can be
// tested against known ones. Unset, every value is the code's ideal one.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "converter.h"

// One entry of QANDEX_ANALOG: NAME:key=value:key=value...
//   offset  volts (mA) added          gain  fractional error, 0.001 = +0.1 %
//   inl     a bow of this many LSB at mid-scale, zero at both ends
//   dnl     CODE/W: the step from CODE to CODE + 1 is W LSB wider (again for more codes)
//   noise   Gaussian, RMS in LSB      seed  of the noise, for reproducible tests
struct AnalogModel {
    double offset = 0;
    double gain = 0;
    double inlLsb = 0;
    struct WideCode {
        uint16_t code;
        double lsb;
    };
    std::vector<WideCode> wideCodes;
    double noiseLsb = 0;
    uint64_t seed = 0;

    bool Ideal() const { return offset == 0 && gain == 0 && inlLsb == 0 && wideCodes.empty() && noiseLsb == 0; }
    // The output for the code without its noise: ideal x (1 + gain) + offset,
    // then the bow and the wide codes (in LSB of the range).
    double Value(const Range &range, uint16_t code) const;
    // The same with the noise drawn from `noise`.
    double NoisyValue(const Range &range, uint16_t code, std::mt19937_64 &noise) const;
};

// Reads NAME:key=value... into name and model; false with why when it is no such entry.
bool ParseAnalogEntry(const std::string &entry, std::string &name, AnalogModel &model, std::string &why);

// The models QANDEX_ANALOG gives, by board name; a malformed entry is left
// out with one message on standard error naming it.
struct NamedModel {
    std::string name;
    AnalogModel model;
};
std::vector<NamedModel> ReadAnalogModels();
