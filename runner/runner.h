// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-run as a function, so that tests can run it in their own process
// and reach the simulated board's controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RunHooks {
    // Called with the board's id once its output has started.
    std::function<void(uint16_t id)> outputStarted;
    // Called with the capture's path once the simulated board has written
    // it, before --verify reads it.
    std::function<void(const std::string &capturePath)> captureWritten;
};

// Runs the command line args (without the program's name); returns the exit status.
int RunTandrel(const std::vector<std::string> &args, const RunHooks &hooks = {});
