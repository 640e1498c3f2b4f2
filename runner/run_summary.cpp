// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "json_string.h"

namespace {

// The shortest text that reads back as the same double, as JSON takes it.
std::string Number(double v)
{
    // JSON has no number for infinity or NaN, so both become null.
    if (!std::isfinite(v))
        return "null";
    // The longest shortest form of a double has 24 characters, such as -2.2250738585072014e-308,
    // so 32 hold it and the error code of to_chars needs no check. No terminating zero is written,
    // hence the string made from two pointers. The point does not depend on the locale.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// Takes the widest of the summary's integer types, so the int fields pass through it unchanged.
std::string Int(int64_t v)
{
    return std::to_string(v);
}

std::string Bool(bool v)
{
    return v ? "true" : "false";
}

// An empty text stands for a value not given or not known, and becomes a bare null rather than "".
std::string TextOrNull(const std::string &text)
{
    return text.empty() ? "null" : JsonString(text);
}

// An empty function means that no library call failed. The three library members are then null but
// still present, so that the default status of 0 is not read as a call that returned 0.
std::string ErrorJson(const RunError &e)
{
    return "{\"status\": " + Int(e.status) + ", \"reason\": " + JsonString(e.reason) +
        ", \"message\": " + JsonString(e.message) + ", \"function\": " + TextOrNull(e.function) +
        ", \"library_status\": " + (e.function.empty() ? "null" : Int(e.libraryStatus)) +
        ", \"library_message\": " + (e.function.empty() ? "null" : JsonString(e.libraryMessage)) + "}";
}

// An actual period of 0 means the board was never set up, and is written as null rather than as a
// measured 0.
std::string ClockJson(const RunSummary &s)
{
    return "{\"requested\": " + Number(s.clockRequested) +
        ", \"actual\": " + (s.clockActual > 0 ? Number(s.clockActual) : "null") + "}";
}

std::string EventsJson(const RunSummary &s)
{
    return "{\"end\": " + Int(s.endEvents) + ", \"repeat_count\": " + Int(s.repeatEvents) +
        ", \"clock_error\": " + Int(s.clockErrors) + ", \"conversion_error\": " + Int(s.conversionErrors) + "}";
}

std::string StreamJson(const RunSummary &s)
{
    if (!s.stream)
        return "null";
    // Only one scan index is kept, so underruns is 0 or 1. Scan 0 is a real place to run dry,
    // which is why the test is >= 0 and -1 stands for never.
    return "{\"scans\": " + Int(s.scans) + ", \"underruns\": " + Int(s.underrunScan >= 0 ? 1 : 0) +
        ", \"underrun_scan\": " + (s.underrunScan >= 0 ? Int(s.underrunScan) : std::string("null")) + "}";
}

std::string VerifyJson(const RunSummary &s)
{
    // Null says that nothing was verified, which differs from a report with 0 mismatches.
    if (!s.verify)
        return "null";
    const VerifyReport &v = *s.verify;
    std::string j = "{\"method\": " + JsonString(v.method) + ", \"compared\": " + Int(v.compared) +
        ", \"mismatches\": " + Int(v.mismatches) + ", \"max_error_lsb\": " + Int(v.maxErrorLsb) +
        ", \"first_mismatch\": ";
    // The first mismatch's fields mean something only when haveFirst is set; without this test
    // their values would look like a mismatch.
    if (v.haveFirst)
        j += "{\"index\": " + Int(v.firstIndex) + ", \"channel\": " + Int(v.firstChannel) +
            ", \"wanted\": " + Int(v.firstWanted) + ", \"seen\": " + Int(v.firstSeen) + "}";
    else
        j += "null";
    // A negative count means not known and becomes null, while 0 is a true count and is kept.
    j += ", \"timing_mismatches\": " + (v.timingMismatches < 0 ? std::string("null") : Int(v.timingMismatches)) +
        ", \"produced\": " + (v.produced < 0 ? std::string("null") : Int(v.produced)) +
        ", \"not_seen\": " + Int(v.notSeen) + ", \"not_seen_reasons\": [";
    // The separator goes before each element but the first, so the list needs no trimming at its
    // end. The std::string around it is needed, as two character pointers cannot be added.
    for (size_t i = 0; i < v.notSeenWhy.size(); ++i)
        j += std::string(i ? ", " : "") + "{\"reason\": " + JsonString(v.notSeenWhy[i].reason) +
            ", \"samples\": " + Int(v.notSeenWhy[i].samples) + ", \"message\": " + JsonString(v.notSeenWhy[i].message) +
            "}";
    j += "], \"channels\": [";
    for (size_t i = 0; i < v.channels.size(); ++i)
        j += std::string(i ? ", " : "") + "{\"channel\": " + Int(v.channels[i].channel) +
            ", \"compared\": " + Int(v.channels[i].compared) + ", \"mismatches\": " + Int(v.channels[i].mismatches) +
            ", \"max_error_lsb\": " + Int(v.channels[i].maxErrorLsb) + "}";
    return j + "]}";
}

std::string ErrorOrNull(const RunSummary &s)
{
    return s.error ? ErrorJson(*s.error) : std::string("null");
}

// One board's run of several: what it did, apart from the file.
std::string BoardJson(const RunSummary &s)
{
    return "{\"device\": " + JsonString(s.device) + ", \"backend\": " + JsonString(BackendName(s.backend)) +
        ", \"clock_us\": " + ClockJson(s) + ", \"start_ns\": " + (s.startNs < 0 ? "null" : Int(s.startNs)) +
        ", \"passes\": {\"requested\": " + Int(s.passesRequested) + ", \"done\": " + Int(s.passesDone) + "}" +
        ", \"scans\": {\"requested\": " + Int(s.scansRequested) + ", \"done\": " + Int(s.scans) + "}" +
        ", \"events\": " + EventsJson(s) + ", \"stream\": " + StreamJson(s) + ", \"verify\": " + VerifyJson(s) +
        ", \"result\": " + JsonString(ResultName(s.result)) + ", \"error\": " + ErrorOrNull(s) + "}";
}

}  // namespace

// Both documents and the text summary print these names, so a script may compare against them;
// changing one changes the output format.
const char *BackendName(Backend backend)
{
    return backend == Backend::Comedi ? "comedi" : "simulated";
}

const char *ResultName(RunResult result)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a newly added result. The return after it covers a value outside the enum.
    switch (result) {
    case RunResult::Completed: return "completed";
    case RunResult::Interrupted: return "interrupted";
    case RunResult::Error: return "error";
    case RunResult::VerifyFailed: return "verify_failed";
    case RunResult::BoardError: return "board_error";
    case RunResult::Underrun: return "underrun";
    }
    return "error";
}

// Builds the document by hand, member by member, so each comma is written here: the members end in
// ",\n" except error, which is last. Texts that vary go through JsonString, which supplies their
// quotes; a new text member must do the same.
std::string SummaryJson(const RunSummary &s, const std::vector<RunSummary> &boards)
{
    std::string j = "{\n";
    j += "  \"schema\": 1,\n";
    j += "  \"tool\": \"tandrel-run\",\n";
    j += "  \"version\": " + JsonString(s.version) + ",\n";
    j += "  \"device\": " + JsonString(s.device) + ",\n";
    j += "  \"backend\": " + JsonString(BackendName(s.backend)) + ",\n";
    // Kept beside the list for readers that expect one channel; 0 stands in when the list is
    // empty, as element 0 may not be read then.
    j += "  \"channel\": " + Int(s.channels.empty() ? 0 : s.channels[0]) + ",\n";
    j += "  \"channels\": [";
    for (size_t i = 0; i < s.channels.size(); ++i)
        j += (i ? ", " : "") + Int(s.channels[i]);
    j += "],\n";
    j += "  \"range\": {\"code\": " + Int(s.rangeCode) + ", \"label\": " + JsonString(s.rangeLabel) +
        ", \"low\": " + Number(s.rangeLow) + ", \"high\": " + Number(s.rangeHigh) +
        ", \"unit\": " + JsonString(s.unit) + "},\n";
    j += "  \"ranges\": [";
    // Range i belongs to channel i of the list. The index is checked because the two lists are
    // separate and ranges could be the longer one.
    for (size_t i = 0; i < s.ranges.size(); ++i)
        j += std::string(i ? ", " : "") + "{\"channel\": " + Int(i < s.channels.size() ? s.channels[i] : 0) +
            ", \"code\": " + Int(s.ranges[i].code) + ", \"label\": " + JsonString(s.ranges[i].label) + "}";
    j += "],\n";
    j += "  \"clock_us\": " + ClockJson(s) + ",\n";
    // An empty hash or format, a column of 0 and a narrowed count of -1 all mean not known or not
    // applicable, and become null. The other counts are written as they stand, 0 included.
    j += "  \"file\": {\"path\": " + JsonString(s.path) +
        ", \"sha256\": " + (s.sha256.empty() ? "null" : JsonString(s.sha256)) +
        ", \"format\": " + (s.format.empty() ? "null" : JsonString(s.format)) + ", \"samples\": " + Int(s.samples) +
        ", \"not_numbers\": " + Int(s.notNumbers) + ", \"outside_range\": " + Int(s.outsideRange) +
        ", \"trailing_text\": " + Int(s.trailingText) + ", \"nul_bytes\": " + Int(s.nulBytes) +
        ", \"binary\": " + Bool(s.binary) + ", \"columns\": " + Int(s.columns) +
        ", \"column\": " + (s.column > 0 ? Int(s.column) : "null") +
        ", \"narrowed\": " + (s.narrowed < 0 ? "null" : Int(s.narrowed)) + "},\n";
    // These are the options as the run took them, apart from the passes and scans below, which say
    // what came of them.
    const RunSettings &o = s.settings;
    j += "  \"options\": {\"mode\": " + JsonString(o.mode) + ", \"repeat\": " + Int(o.repeat) +
        ", \"samples\": " + Int(o.samples) + ", \"duration_s\": " + Number(o.durationS) +
        ", \"format\": " + JsonString(o.format) + ", \"column\": " + TextOrNull(o.column) +
        ", \"gain\": " + Number(o.gain) + ", \"strict\": " + Bool(o.strict) + ", \"verify\": " + Bool(o.verify) +
        ", \"tolerance\": " + Number(o.toleranceLsb) + "},\n";
    j += "  \"passes\": {\"requested\": " + Int(s.passesRequested) + ", \"done\": " + Int(s.passesDone) + "},\n";
    j += "  \"scans\": {\"requested\": " + Int(s.scansRequested) + ", \"done\": " + Int(s.scans) + "},\n";
    j += "  \"started\": " + JsonString(s.started) + ",\n";
    j += "  \"ended\": " + JsonString(s.ended) + ",\n";
    j += "  \"duration_s\": " + Number(s.durationS) + ",\n";
    j += "  \"events\": " + EventsJson(s) + ",\n";
    j += "  \"stream\": " + StreamJson(s) + ",\n";
    j += "  \"verify\": " + VerifyJson(s) + ",\n";
    // The member is left out altogether for a single board, so a reader must test for it. The
    // top-level figures are then that board's own.
    if (!boards.empty()) {
        j += "  \"boards\": [";
        for (size_t i = 0; i < boards.size(); ++i)
            j += std::string(i ? ",\n    " : "\n    ") + BoardJson(boards[i]);
        j += "\n  ],\n";
    }
    j += "  \"result\": " + JsonString(ResultName(s.result)) + ",\n";
    j += "  \"error\": " + ErrorOrNull(s) + "\n";
    return j + "}\n";
}

// Has the same schema, tool, version, result and error members as the full document, so a script
// can read result first in either. "usage_error" is not a RunResult, as no run took place, and so
// it is written out here.
std::string UsageErrorJson(const std::string &version, const RunError &error)
{
    return "{\n  \"schema\": 1,\n  \"tool\": \"tandrel-run\",\n  \"version\": " + JsonString(version) +
        ",\n  \"result\": \"usage_error\",\n  \"error\": " + ErrorJson(error) + "\n}\n";
}

std::string SummaryText(const RunSummary &s, const std::vector<RunSummary> &boards)
{
    // With several boards, each is printed by a call without a board list, so the recursion goes
    // one level deep. The last lines then read like "boards: error (QAN000 completed, comedi0
    // error)", followed by the run's own error if it has one.
    if (!boards.empty()) {
        // Each board's own, then the run's result with each board's.
        std::string t, each;
        for (const RunSummary &board : boards) {
            t += SummaryText(board);
            each += (each.empty() ? "" : ", ") + board.device + " " + ResultName(board.result);
        }
        t += std::string("boards: ") + ResultName(s.result) + " (" + each + ")\n";
        if (s.error)
            t += "error: " + s.error->message + " (" + s.error->reason + ")\n";
        return t;
    }
    char line[512];
    std::string t;
    std::string channels;
    for (int c : s.channels)
        channels += (channels.empty() ? "" : ",") + std::to_string(c);
    // Matches the channel 0 that SummaryJson writes for an empty list.
    if (channels.empty())
        channels = "0";
    // Stays empty when the board was never set up, so the line then ends after the requested
    // clock. %g shows six significant digits: a kept period of 12.3456789 prints as 12.3457, while
    // the JSON has it in full.
    char kept[64] = "";
    if (s.clockActual > 0)
        std::snprintf(kept, sizeof kept, " (kept %g us)", s.clockActual);
    std::snprintf(line, sizeof line, "%s: %s on %s (%s), channel %s, range %s, clock %g us%s\n", ResultName(s.result),
        s.path.c_str(), s.device.c_str(), BackendName(s.backend), channels.c_str(), s.rangeLabel.c_str(),
        s.clockRequested, kept);
    t += line;
    // Returning here also leaves out the error lines at the end of this function.
    if (s.format.empty())  // the file was not read: standard error said why
        return t;
    // The samples that float32 moved to another code, where the file's values are known.
    std::string narrowed;
    // A count of 0 is still printed, as "0 samples"; only -1, not known, leaves the phrase out.
    if (s.narrowed >= 0)
        narrowed = ", " + std::to_string(s.narrowed) + (s.narrowed == 1 ? " sample" : " samples") +
            " narrowed to another code";
    // int64_t is long on some platforms and long long on others, so the casts make each argument
    // match %lld.
    std::snprintf(line, sizeof line,
        "file: %s, %lld samples, %lld %s, %lld %s, %lld outside the range%s, %lld %s, sha256 %s\n", s.format.c_str(),
        static_cast<long long>(s.samples), static_cast<long long>(s.notNumbers),
        s.notNumbers == 1 ? "not a number" : "not numbers", static_cast<long long>(s.trailingText),
        s.trailingText == 1 ? "line with text after its number" : "lines with text after their number",
        static_cast<long long>(s.outsideRange), narrowed.c_str(), static_cast<long long>(s.columns),
        s.columns == 1 ? "column" : "columns", s.sha256.c_str());
    t += line;
    // A scansRequested of 0 means forever, and the line then reads like "passes: 3 of forever".
    // The temporary string behind c_str() lives until the whole call has ended, so the pointer
    // holds while snprintf uses it.
    std::snprintf(line, sizeof line,
        "passes: %lld of %s, %lld scans, in %.3f s; events: %lld end, %lld repeat, %lld clock error, %lld "
        "conversion error\n",
        static_cast<long long>(s.passesDone), s.scansRequested ? std::to_string(s.passesRequested).c_str() : "forever",
        static_cast<long long>(s.scans), s.durationS, static_cast<long long>(s.endEvents),
        static_cast<long long>(s.repeatEvents), static_cast<long long>(s.clockErrors),
        static_cast<long long>(s.conversionErrors));
    t += line;
    if (s.stream) {
        std::snprintf(line, sizeof line, "stream: %lld scans, %s\n", static_cast<long long>(s.scans),
            s.underrunScan >= 0 ? ("ran dry at scan " + std::to_string(s.underrunScan)).c_str() : "no underrun");
        t += line;
    }
    if (s.verify) {
        const VerifyReport &v = *s.verify;
        std::snprintf(line, sizeof line, "verify: %lld compared, %lld not seen, %lld %s, max error %lld LSB (%s)\n",
            static_cast<long long>(v.compared), static_cast<long long>(v.notSeen), static_cast<long long>(v.mismatches),
            v.mismatches == 1 ? "mismatch" : "mismatches", static_cast<long long>(v.maxErrorLsb), v.method.c_str());
        t += line;
        // Added as strings rather than through the fixed buffer, so a message of any length is
        // kept whole.
        for (const NotSeen &why : v.notSeenWhy)
            t += "not seen: " + why.message + "\n";
        if (v.haveFirst) {
            std::snprintf(line, sizeof line, "first mismatch: sample %lld of channel %d, wanted code %lld, seen %lld\n",
                static_cast<long long>(v.firstIndex), v.firstChannel, static_cast<long long>(v.firstWanted),
                static_cast<long long>(v.firstSeen));
            t += line;
        }
    }
    if (s.error) {
        t += "error: " + s.error->message + " (" + s.error->reason + ")\n";
        // The library's line appears only when a call of it failed, the same test that ErrorJson
        // uses for its nulls.
        if (!s.error->function.empty())
            t += "library: " + s.error->function + " returned " + std::to_string(s.error->libraryStatus) + ": " +
                s.error->libraryMessage + "\n";
    }
    return t;
}
