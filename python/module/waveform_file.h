// SPDX-License-Identifier: GPL-3.0-or-later
// A waveform file read through the shared readers, as tandrel-run reads it.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "waveform_formats.h"

// The column a caller asks for: a CSV header's name or a number from 1
// (text, as tandrel-run's --column), or an index from 0.
using ColumnChoice = std::optional<std::variant<std::string, int>>;

// Reads the file whole; throws ReadFailure. picked is the column asked for,
// or -1 for every column.
FormatData ReadWaveformFile(const std::string &path, const std::optional<std::string> &format,
    const ColumnChoice &column, double gain, int &picked);
