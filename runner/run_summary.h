// SPDX-License-Identifier: GPL-3.0-or-later
// What a run did, for the script that started it: one JSON document
// (schema 1) or a few lines for a person.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify_report.h"

struct LibraryError {
    std::string function;
    int32_t status = 0;
    std::string message;
};

struct RunSummary {
    std::string version;
    std::string device;
    std::string backend;        // simulated or comedi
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
    std::string result;  // completed, interrupted, error, verify_failed, board_error, underrun
    std::optional<LibraryError> error;
};

std::string SummaryJson(const RunSummary &summary);
std::string SummaryText(const RunSummary &summary);

// A JSON string literal of text (UTF-8 kept; control characters escaped).
std::string JsonString(const std::string &text);
