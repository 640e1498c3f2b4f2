// SPDX-License-Identifier: GPL-3.0-or-later
// Columns of numbers separated by `,`, `;` or tab, from text in memory.
//
// Lines end at LF (a CR before it is dropped); a UTF-8 byte order mark at the
// start is passed over, and so are blank lines and lines whose first
// character other than white space is `#`. The separator is that of the
// first line left: tab if it holds one, else `;` if it holds one, else `,`.
// That line is a header when any of its fields is not a number; otherwise
// it is the first row, and the columns are known by their numbers alone.
// A field may be quoted with `"` (`""` for a quote inside), from its start
// to its end; white space around a field does not count. Every row has as many fields as the first
// line, and each is a decimal number with a full stop as its decimal point:
// an optional sign, digits with an optional point, an optional exponent
// (e or E). It is converted to the nearest double, then to the nearest
// float, as the console converts its lines; a number beyond a float's
// range is refused. A decimal comma (`2,5` in a field, or a first row of
// two whole numbers split by `,`, with no header) is refused, never read as
// something else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CsvTable {
    std::vector<std::string> names;  // the header's, or empty strings
    std::vector<std::vector<float>> columns;
    int64_t skippedLines = 0;      // the header, blank and comment lines
    int64_t firstSkippedLine = 0;  // counting from 1; 0 for none
};

// Parses text into table. False on a format error, with error saying where
// and why in a few words (without the file's name).
bool ParseCsv(std::string_view text, CsvTable &table, std::string &error);

// A field's value by the rule above; false when it is no such number.
bool CsvNumber(std::string_view field, double &value);
