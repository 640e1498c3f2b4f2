// SPDX-License-Identifier: GPL-3.0-or-later
// What the instrument needs of a board: start an output, stop it, and say
// what the board is doing. The server's is the device library's board; the
// fuzz target's does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Playback {
    std::vector<float> samples;   // one pass, in volts
    float clockUs = 1000;         // the sampling clock's period
    int32_t passes = 0;           // 0: until stopped
    std::vector<int> rangeCodes;  // the ranges that hold the signal, narrowest first
};

// A library call that failed: its status and its name.
struct BoardFailure {
    int32_t status = 0;
    std::string function;
};

struct BoardState {
    bool running = false;
    int64_t clockErrors = 0, conversionErrors = 0;  // counted since the board was opened
};

class OutputBoard {
public:
    virtual ~OutputBoard() = default;
    virtual std::string Name() const = 0;
    // Starts the output in the first of the ranges the board offers, whose
    // code it writes to range; false with the failure otherwise, nothing output.
    virtual bool Start(const Playback &playback, int &range, BoardFailure &failure) = 0;
    // Stops any output and returns the board to zero.
    virtual bool StopAtZero(BoardFailure &failure) = 0;
    virtual BoardState Poll() = 0;
};
