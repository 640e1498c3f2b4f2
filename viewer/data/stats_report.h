// SPDX-License-Identifier: GPL-3.0-or-later
// A file's figures for scripts: the text that --stats prints, a block of
// "key: value" lines headed by the file, and the JSON document of --json.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "waveform.h"

struct FileFigures {
    QString path;   // as given on the command line
    QString error;  // why the file could not be read; the figures are unset then
    WaveformStats stats{};
    WaveformCensus census{};
};

// One block, ending in a line feed; nothing for a file that could not be read.
std::string FiguresText(const FileFigures &file);

// Every file in one document, with the clock, the range (code, label, limits)
// and the unit of the values.
std::string FiguresJson(const std::vector<FileFigures> &files, double clockUs, int rangeIndex);
