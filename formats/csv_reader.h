// SPDX-License-Identifier: GPL-3.0-or-later
// Columns of numbers separated by `,`, `;` or tab, from text in memory.
//
// The text is records, each ended by a line feed (or the text's end); a
// UTF-8 byte order mark at the start is passed over, and so are blank lines
// and lines whose first character other than white space is `#`. The
// separator is that of the first line left: tab if it holds one, else `;`
// if it holds one, else `,`. That line's record is a header when any of
// its fields is not a number; otherwise it is the first row, and the
// columns are known by their numbers alone. A field may be quoted with `"`
// (`""` for a quote inside), from its start to its end, and may then hold
// line feeds: its record goes on over them. White space around a field
// (space, tab, CR, VT, FF) does not count. Every row has as many fields as
// the first record, and each is a decimal number with a full stop as its
// decimal point: an optional sign, digits with an optional point, an
// optional exponent (e or E). It is converted to the nearest double, then
// to the nearest float, as the console converts its lines; a number beyond
// a float's range is refused. A decimal comma (`2,5` in a field, or a first
// row of two whole numbers split by `,`, with no header) is refused, never
// read as something else. Lines count from 1, each line feed one, and a
// record is told by the line it begins on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CsvTable {
    std::vector<std::string> names;  // the header's, or empty strings
    std::vector<std::vector<float>> columns;
    int64_t skippedLines = 0;      // the header, blank and comment lines
    int64_t firstSkippedLine = 0;  // counting from 1; 0 for none
};

// Parses text into table on the calling thread. False on a format error,
// with error saying where and why in a few words (without the file's name).
bool ParseCsv(std::string_view text, CsvTable &table, std::string &error);

// A field's value by the rule above; false when it is no such number.
bool CsvNumber(std::string_view field, double &value);

// The steps of a reading, for a reader that takes the text in pieces: first
// CsvStart on the text's start, then CsvRows on each piece of the rest, each
// piece beginning where a record begins (any order, side by side). Together
// they give what ParseCsv gives.

// What the first record says of the rest.
struct CsvLayout {
    char separator = ',';
    size_t width = 0;                // fields of every record; 0 for a text of none
    std::vector<std::string> names;  // width of them
    std::vector<float> firstRow;     // the first record's values when it is no header
    int64_t skippedLines = 0;        // up to and with the first record
    int64_t firstSkippedLine = 0;
    size_t rest = 0;       // where the text after the first record begins
    int64_t restLine = 1;  // and its line
};

enum class CsvStartOutcome { Done, Refused, NeedsMore };

// Reads the start of a text (text, of which more follows when whole is
// false) up to the end of its first record. NeedsMore when that record does
// not end within text and more follows.
CsvStartOutcome CsvStart(std::string_view text, bool whole, CsvLayout &layout, std::string &error);

// What a piece of records gave.
struct CsvPiece {
    int64_t rows = 0;
    int64_t skippedLines = 0;
    int64_t firstSkippedLine = 0;
    bool refused = false;  // then error says why, and rows are those before
    std::string error;
};

// Each field's value as the text gives it, before it is narrowed to a float.
using CsvExact = std::function<void(int64_t row, size_t column, double value)>;

// Reads the records of text, whose first line is line firstLine, into
// columns[c][0, rows), at most maxRows of them (more refuses the piece with
// an empty error), and hands exact (if any) each field's value; columns may
// be null for exact alone. Stops at the first record refused.
CsvPiece CsvRows(std::string_view text, int64_t firstLine, const CsvLayout &layout, float *const *columns,
    int64_t maxRows, const CsvExact &exact = {});

// The state of the reading at a byte of the text, for a reader that shares
// out the text: whether a line feed there ends a record, by the same rules
// as the records are read. A piece may begin after a line feed read in
// LineStart, and only there.
enum class CsvQuoting : uint8_t { LineStart, Comment, Before, Plain, Quoted, Closed, After, Refused };
inline constexpr int kCsvQuotingStates = 8;

// The state after byte c in state s, with the layout's separator.
CsvQuoting CsvStep(CsvQuoting s, char c, char separator);
