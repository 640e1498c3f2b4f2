// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tandrel-view: which of its forms, and for what files.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "format_data.h"

struct ViewOptions {
    enum Mode { Window, Stats, Export, Follow, ListRanges } mode = Window;
    bool json = false;    // --stats as one JSON document
    bool strict = false;  // lines that are not numbers fail the run
    double clockUs = 1000;
    int rangeIndex = 0;
    bool clockGiven = false, rangeGiven = false;
    bool time = false;
    QString output;  // --export
    int width = 1200, height = 600;
    QString capture;  // --follow
    QString waveform;
    int windowMs = 0;                      // chosen from the capture's clock
    WaveFormat format = WaveFormat::Auto;  // --format
    QStringList files;
    bool help = false;
    bool version = false;
};

// Parses argv[1..argc). False on a usage error, with error saying what is
// wrong in one line.
bool ParseViewOptions(const std::vector<std::string> &args, ViewOptions &options, std::string &error);

// What --help prints: one line a form of the command, as the manual page
// gives them, then a line for each option.
std::string ViewHelp();
