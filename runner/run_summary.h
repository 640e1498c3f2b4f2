// SPDX-License-Identifier: GPL-3.0-or-later
// What a run did, for the script that started it: one JSON document
// (schema 1) or a few lines for a person.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify_report.h"

// Why a run did not complete: always its exit status, a stable reason code
// (the README's Scripting section lists them) and a line in English; for a
// failed library call also the call, its status and the library's own text.
struct RunError {
    int status = 0;
    std::string reason;
    std::string message;
    std::string function;  // empty when no library call failed
    int32_t libraryStatus = 0;
    std::string libraryMessage;
};

// Each option as the run took it, so that a record of the run can repeat it.
struct RunSettings {
    std::string mode;  // once, repeat, samples, duration, forever
    int64_t repeat = 0;
    int64_t samples = 0;
    double durationS = 0;
    std::string format;
    std::string column;  // empty when none was given
    double gain = 1;
    bool strict = false;
    bool verify = false;
    double toleranceLsb = 0;
};

// The kind of board, as the library reads its name (board_name.h).
enum class Backend { Simulated, Comedi };
// How the run ended; the exit status follows from it.
enum class RunResult { Completed, Interrupted, Error, VerifyFailed, BoardError, Underrun };

// Their names in the summary: simulated, comedi; completed, interrupted,
// error, verify_failed, board_error, underrun.
const char *BackendName(Backend backend);
const char *ResultName(RunResult result);

struct RunSummary {
    std::string version;
    std::string device;
    Backend backend = Backend::Simulated;
    std::vector<int> channels;  // every channel output is on; the first is the summary's "channel"
    int rangeCode = 0;
    std::string rangeLabel;
    double rangeLow = 0, rangeHigh = 0;
    std::string unit;
    struct ChannelRange {
        int code;
        std::string label;
    };
    std::vector<ChannelRange> ranges;  // each channel's, in the order of channels
    double clockRequested = 0;
    double clockActual = 0;  // 0 when the board was never set up
    std::string path;
    std::string sha256;
    std::string format;
    int64_t samples = 0;
    int64_t notNumbers = 0;
    int64_t outsideRange = 0;
    int64_t trailingText = 0, nulBytes = 0;
    bool binary = false;
    int64_t columns = 0;    // the file's columns or channels; 0 before it is read
    int column = 0;         // the one played on one channel, from 1; 0 for several channels
    int64_t narrowed = -1;  // samples whose float32 takes another code than the file's exact value; -1: not known
    RunSettings settings;
    int64_t passesRequested = 0;  // whole passes; 0 for forever
    int64_t passesDone = 0;
    int64_t scansRequested = 0;  // 0 for forever
    int64_t scans = 0;           // done: the library's own count on the simulated board
    std::string started, ended;
    double durationS = 0;
    int64_t endEvents = 0, repeatEvents = 0, clockErrors = 0, conversionErrors = 0;
    std::optional<VerifyReport> verify;
    // A stream (standard input, or a file longer than the board's memory):
    // its scans are `scans`, and the scan at which the queue ran dry (-1: never).
    bool stream = false;
    int64_t underrunScan = -1;
    // With several boards, the instant at which the output started on the
    // simulated boards' clock, in nanoseconds; -1 where not known.
    int64_t startNs = -1;
    RunResult result = RunResult::Completed;
    std::optional<RunError> error;
};

// With several boards started together, `summary` holds the run's result
// and error and the first board's figures, and `boards` each board's run.
std::string SummaryJson(const RunSummary &summary, const std::vector<RunSummary> &boards = {});
std::string SummaryText(const RunSummary &summary, const std::vector<RunSummary> &boards = {});
// The document that --json prints for a command line that is not understood.
std::string UsageErrorJson(const std::string &version, const RunError &error);
