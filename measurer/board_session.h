// SPDX-License-Identifier: GPL-3.0-or-later
// What tandrel-measure asks of a board, through the device library: a sweep
// of codes each read back several times, and the samples of a sine as the
// board really output them. The simulated board gives both from its capture,
// which holds every sample's true value; a real board reads its codes back
// through its analog input, one code at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter.h"
#include "static_figures.h"

// Told how far a long step has got: done of total, and what it is.
using Progress = std::function<void(int64_t done, int64_t total)>;

class BoardSession {
public:
    BoardSession() = default;
    ~BoardSession();  // releases the board
    BoardSession(const BoardSession &) = delete;
    BoardSession &operator=(const BoardSession &) = delete;

    // Opens the board and sets the range; output on `channel`, read back on
    // `input`. Returns an exit status (0 when open) with error set otherwise.
    int Open(const std::string &device, int rangeCode, int channel, int input, std::string &error);

    bool Simulated() const { return !m_comedi; }
    const Range &OutputRange() const { return *m_range; }
    int64_t Steps() const { return m_steps; }  // the output's codes

    // Reads back each code `average` times: the readings' mean and RMS for each.
    int Sweep(const std::vector<int64_t> &codes, int average, const Progress &progress, std::vector<CodeReading> &out,
        std::string &error);
    // The output's true value of every sample of a sine of `cycles` in `samples`, near full scale.
    int Sine(int64_t samples, int64_t cycles, std::vector<double> &out, std::string &error);
    // How the readings were taken, for the report.
    std::string Method() const;

private:
    int Fail(const char *function, int32_t status, std::string &error);
    // Plays the values once at `clockUs` and waits for the end.
    int Play(const std::vector<float> &values, float clockUs, std::string &error);
    // On the simulated board: plays the values through a capture of its own
    // and reads back each sample's value and code.
    int PlayCaptured(const std::vector<float> &values, std::vector<double> &valuesOut, std::vector<int64_t> &codesOut,
        std::string &error);
    float ValueOf(int64_t code) const;

    uint16_t m_id = 0;
    bool m_open = false;
    bool m_comedi = false;
    std::string m_device;  // as opened, the name a shared capture's lines give it
    const Range *m_range = nullptr;
    int64_t m_steps = 65536;
    int16_t m_channel = 0, m_input = 0;
};

// The codes of a sweep: all `steps`, or `count` spread evenly with both ends.
std::vector<int64_t> SweepCodes(int64_t count, int64_t steps);
