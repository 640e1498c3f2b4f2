// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_ranges.h"

#include <cctype>

namespace {

// Lower case, without spaces: how a label is matched.
std::string Squeezed(std::string_view text)
{
    // Only the space character is dropped, so a tab stays and spoils the match. The cast below
    // matters because tolower is undefined for negative char values other than EOF.
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Codes 0-14 are the bipolar voltage ranges, 50-62 the unipolar ones,
// 100 and 101 the current ranges and 150 the 1 to 5 V range.
const OutputRange kOutputRanges[kOutputRangeCount] = {
    {"-10 - +10V", 0},
    {"-5 - +5V", 1},
    {"-2.5 - +2.5V", 2},
    {"-1.25 - +1.25V", 3},
    {"-1 - +1V", 4},
    {"-0.625 - +0.625V", 5},
    {"-0.5 - +0.5V", 6},
    {"-0.3125 - +0.3125V", 7},
    {"-0.25 - +0.25V", 8},
    {"-0.125 - +0.125V", 9},
    {"-0.1 - +0.1V", 10},
    {"-0.05 - +0.05V", 11},
    {"-0.025 - +0.025V", 12},
    {"-0.0125 - +0.0125V", 13},
    {"-0.01 - +0.01V", 14},
    {"0 - +10V", 50},
    {"0 - +5V", 51},
    {"0 - +4.095V", 52},
    {"0 - +2.5V", 53},
    {"0 - +1.25V", 54},
    {"0 - +1V", 55},
    {"0 - +0.5V", 56},
    {"0 - +0.25V", 57},
    {"0 - +0.1V", 58},
    {"0 - +0.05V", 59},
    {"0 - +0.025V", 60},
    {"0 - +0.0125V", 61},
    {"0 - +0.01V", 62},
    {"0 - +20mA", 100},
    {"4 - +20mA", 101},
    {"1 - +5V", 150},
};

// The code is compared with the text as given, the label with both sides squeezed: `0-+10v` finds
// index 15, but ` 1` with its leading space finds nothing. No squeezed label is a bare number, so
// a code cannot be mistaken for a label.
int FindOutputRange(std::string_view text)
{
    std::string squeezed = Squeezed(text);
    for (int i = 0; i < kOutputRangeCount; ++i)
        if (std::to_string(kOutputRanges[i].code) == text || Squeezed(kOutputRanges[i].label) == squeezed)
            return i;
    return -1;
}

std::string OutputRangeList()
{
    // Labels contain spaces, so the tab is what separates the code from the label.
    std::string list;
    for (const OutputRange &r : kOutputRanges)
        list += std::to_string(r.code) + "\t" + r.label + "\n";
    return list;
}
