// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-run as a function, so that tests can run it in their own process
// and reach the simulated board's controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qandex_sim.h"

struct RunHooks {
    // Called with the board's id once its output has started.
    std::function<void(uint16_t id)> outputStarted;
    // Called with each block of the simulated board's capture before
    // --verify checks it, which it may change: its codes are the vector's.
    std::function<void(QanSimCaptureBlock &block, std::vector<uint16_t> &codes)> editCapture;
};

// Catches the signals that stop a run (SIGINT, SIGTERM, SIGHUP) from now on,
// so that one that comes before the run is under way still ends it with a
// summary; the first thing the program does.
void CatchStopSignals();

// Runs the command line args (without the program's name); returns the exit status.
int RunTandrel(const std::vector<std::string> &args, const RunHooks &hooks = {});
