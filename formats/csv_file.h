// SPDX-License-Identifier: GPL-3.0-or-later
// A CSV file read side by side, to what ParseCsv gives of its text bit for
// bit. The first record is read first, for the separator and the columns.
// Then a first pass over the file in chunks, side by side, follows the
// quoting from both states a line may begin in (outside or inside a quoted
// field), and in file order tells which chunks begin where a record does:
// those begin pieces, read side by side into their places in the columns.
#pragma once

#include <string>

#include "file_bytes.h"
#include "format_data.h"
#include "outcome.h"

// Reads the file into data's channels, each named by the header, and what
// was passed over. BadFormat with error saying why, as ParseCsv would;
// ReadFailed when reading fails or the file changes while it is read.
Reason ReadCsvFile(const ReadableFile &file, WaveformVisitor *visitor, FormatData &data, std::string &error);
