// SPDX-License-Identifier: GPL-3.0-or-later
#include "error_queue.h"

#include "scpi_errors.h"

namespace {

// Keeps the printable ASCII characters, space to tilde, and drops control characters and bytes
// above 126. A double quote becomes a single one, so Pop can put the text between double quotes
// with nothing to escape: a"b and a line feed come out as a'b.
std::string AsStringData(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c >= ' ' && c <= '~' && c != '"')
            out += c;
        else if (c == '"')
            out += '\'';
    return out;
}

}  // namespace

// Gives a text for whatever code it is passed, never null, so Push can build a string from it
// directly. A code not listed falls to the default: "Error" when it is negative, "Device-specific
// error" otherwise.
const char *ScpiErrorText(int code)
{
    switch (code) {
    case 0: return "No error";
    case kErrCommand: return "Command error";
    case kErrSyntax: return "Syntax error";
    case kErrInvalidSeparator: return "Invalid separator";
    case kErrDataType: return "Data type error";
    case kErrParameterNotAllowed: return "Parameter not allowed";
    case kErrMissingParameter: return "Missing parameter";
    case kErrMnemonicTooLong: return "Program mnemonic too long";
    case kErrUndefinedHeader: return "Undefined header";
    case kErrNumericData: return "Numeric data error";
    case kErrInvalidSuffix: return "Invalid suffix";
    case kErrCharacterTooLong: return "Character data too long";
    case kErrInvalidString: return "Invalid string data";
    case kErrInvalidBlock: return "Invalid block data";
    case kErrExecution: return "Execution error";
    case kErrTriggerIgnored: return "Trigger ignored";
    case kErrSettingsConflict: return "Settings conflict";
    case kErrOutOfRange: return "Data out of range";
    case kErrTooMuchData: return "Too much data";
    case kErrIllegalValue: return "Illegal parameter value";
    case kErrQueueOverflow: return "Queue overflow";
    case kErrInputOverrun: return "Input buffer overrun";
    case kErrClockEvent: return "Clock error: the output fell behind the board's sampling clock";
    case kErrConversionEvent: return "Conversion error: the board's converter met a fault";
    // The device library's statuses.
    case 10001: return "No board of that name";
    case 10002: return "Device id not valid";
    case 10003: return "Null address";
    case 10004: return "Channel count out of range";
    case 10005: return "Memory type not valid";
    case 10006: return "Event sampling times out of range";
    case 10007: return "Event mask not valid";
    case 10008: return "Range code not valid";
    case 10009: return "Repeat count out of range";
    case 10010: return "Clock period out of range";
    case 10011: return "Sample count out of range";
    case 10012: return "Channel out of range";
    case 10013: return "Output running";
    case 10014: return "No samples set";
    case 10015: return "No channel enabled";
    case 10016: return "Out of memory";
    case 10017: return "Range the board does not offer";
    case 10018: return "Clock period the board cannot keep";
    case 10019: return "Board has no analog output";
    case 10020: return "Analog output cannot run on a sampling clock";
    case 10021: return "More samples than the board can count";
    case 10022: return "Board driver failed";
    default: return code < 0 ? "Error" : "Device-specific error";
    }
}

// Queues an error, or, when the queue is full, loses it and marks the loss. The entries before the
// last stay as they were, so the earliest errors survive.
void ErrorQueue::Push(int code, const std::string &detail)
{
    if (m_entries.size() >= kCapacity) {
        // The 21st error overwrites the 20th entry, and later ones write the same overflow entry
        // again until Pop or Clear makes room. The table's text is plain ASCII without quotes, so
        // it needs no pass through AsStringData.
        m_entries.back() = {kErrQueueOverflow, ScpiErrorText(kErrQueueOverflow)};
        return;
    }
    std::string text = ScpiErrorText(code);
    if (!detail.empty())
        text += "; " + detail;
    // The cleaning runs over text and detail together, since the detail comes from the caller and
    // may hold quotes or line ends.
    m_entries.push_back({code, AsStringData(text)});
}

// Removes the entry it answers, so repeated calls walk from the oldest error to the newest. Code
// 10013 with the detail x reads 10013,"Output running; x". An empty queue answers code 0 and stays
// empty.
std::string ErrorQueue::Pop()
{
    if (m_entries.empty())
        return "0,\"No error\"";
    // Copied first, because pop_front destroys the entry that front refers to.
    Entry e = m_entries.front();
    m_entries.pop_front();
    return std::to_string(e.code) + ",\"" + e.text + "\"";
}
