// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tandrel-scpi.
#pragma once

#include <string>
#include <vector>

#include "scpi_server.h"

struct ScpiOptions {
    std::string device;
    int channel = 0;
    ServerOptions server;
    bool listenGiven = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..argc). False on a usage error, with error saying what is wrong in one line.
bool ParseScpiOptions(const std::vector<std::string> &args, ScpiOptions &options, std::string &error);
std::string ScpiUsage();
