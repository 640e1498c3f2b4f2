// SPDX-License-Identifier: GPL-3.0-or-later
// What came of an attempt, as data: a reason with a stable code and, where
// the reason alone does not tell it, a detail. It never holds a path or a
// program's sentence: each program writes its own around it, naming the
// file as its user gave it ("tandrel-run: wave.csv: no such file").
#pragma once

#include <string>

// Every reason: its name in the code, its code (snake_case, stable: scripts
// and JSON documents read it), and the few English words a message ends with.
// A new reason is one line here.
// clang-format off
#define TANDREL_REASONS(X)                                                        \
    X(NoSuchFile,       "no_such_file",      "no such file")                       \
    X(IsAFolder,        "is_a_folder",       "is a folder")                        \
    X(PermissionDenied, "permission_denied", "permission denied")                  \
    X(NotRegular,       "not_regular",       "is not a regular file")              \
    X(CannotOpen,       "cannot_open",       "cannot be opened")                   \
    X(ReadFailed,       "read_failed",       "reading it failed part way")         \
    X(NoMemory,         "no_memory",         "not enough memory for its samples")  \
    X(BadFormat,        "bad_format",        "holds no waveform of its format") \
    X(NoSamples, "no_samples", "holds no samples") \
    X(Columns, "columns", "holds several columns or channels") \
    X(Binary, "binary", "is not text") \
    X(Unit, "unit", "gives its values in another unit than the range's") \
    X(NotANumber, "not_a_number", "has a line that is not a number") \
    X(OutsideRange, "outside_range", "has samples outside the range") \
    X(NoSuchColumn, "no_such_column", "has no such column") \
    X(Usage, "usage", "the command line is not understood") \
    X(NoSuchBoard, "no_such_board", "no such board") \
    X(BoardBusy, "board_busy", "the board is busy") \
    X(BoardReleased, "board_released", "the board was released") \
    X(BoardChannels, "board_channels", "the board lacks the channels") \
    X(RangeRefused, "range", "no such range") \
    X(BoardRange, "board_range", "the board lacks the range") \
    X(ClockRefused, "clock", "a clock period the library refuses") \
    X(BoardClock, "board_clock", "the board cannot keep the clock") \
    X(RepeatRefused, "repeat", "a repeat count the library refuses") \
    X(SampleCount, "sample_count", "too many samples") \
    X(BoardNoOutput, "board_no_output", "the board has no analog output") \
    X(BoardNoClock, "board_no_clock", "the board has no sampling clock") \
    X(BoardLength, "board_length", "more samples than the board counts") \
    X(DriverError, "driver_error", "the driver failed") \
    X(LibraryError, "library_error", "the device library failed") \
    X(NoLoopback, "no_loopback", "no input to read the output back") \
    X(LoopbackClock, "loopback_clock", "a clock too fast to read back") \
    X(ClockError, "clock_error", "a clock error") \
    X(ConversionError, "conversion_error", "a conversion error") \
    X(Mismatch, "mismatch", "samples wrong") \
    X(Timing, "timing", "samples off the clock") \
    X(NothingCompared, "nothing_compared", "nothing to compare") \
    X(CaptureGaps, "capture_gaps", "samples lost in gaps") \
    X(CaptureMissing, "capture_missing", "samples missing from the capture") \
    X(CaptureEnded, "capture_ended", "the capture ended early") \
    X(CaptureUnfinished, "capture_unfinished", "the capture did not end") \
    X(LoopbackMissed, "loopback_missed", "samples the loopback missed") \
    X(LoopbackSecondOutput, "loopback_second_output", "samples of a second output not read back") \
    X(Interrupted, "interrupted", "stopped by a signal") \
    X(Underrun, "underrun", "the stream ran dry") \
    X(NotStarted, "not_started", "another board of the run could not be started")
// clang-format on

enum class Reason {
    None,  // it went as asked
#define TANDREL_REASON_NAME(name, code, words) name,
    TANDREL_REASONS(TANDREL_REASON_NAME)
#undef TANDREL_REASON_NAME
};

// How many reasons there are, None among them.
// A term of the sum, so never in parentheses.
#define TANDREL_REASON_ONE(name, code, words) +1  // NOLINT(bugprone-macro-parentheses)
constexpr int kReasonCount = 1 TANDREL_REASONS(TANDREL_REASON_ONE);
#undef TANDREL_REASON_ONE

struct Outcome {
    Reason reason = Reason::None;
    // Words in place of the reason's where they say more, in a few English
    // words with no path: where and why a file holds no waveform of its format
    // (bad_format), the system's words for a failure of no reason of its own
    // (cannot_open), what ran short where not the samples (no_memory); else
    // empty.
    std::string detail;

    Outcome() = default;
    Outcome(Reason r, std::string d = {}) : reason(r), detail(std::move(d)) {}
    // True when it went as asked.
    explicit operator bool() const { return reason == Reason::None; }
};

// The stable code: "no_such_file"; "none" for Reason::None.
const char *ReasonCode(Reason reason);
// True for the reasons that a file could not be opened for: no_such_file,
// is_a_folder, permission_denied, not_regular, cannot_open.
bool IsOpenProblem(Reason reason);
// The reason of that code; false for a code that is none.
bool ParseReasonCode(const std::string &code, Reason &reason);
// The few English words a message ends with: the detail where there is one,
// else the reason's ("no such file", "is a folder").
std::string OutcomeWords(const Outcome &outcome);

// Why the file at path cannot be opened for reading, looked at as a reader
// opens it, without blocking, so that a FIFO is told at once: no_such_file,
// is_a_folder, not_regular (a FIFO, device or socket, which may never end),
// permission_denied, or cannot_open with the system's words; Reason::None
// when it opens as a regular file.
Outcome WhyCannotOpen(const char *path);
