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
    X(BadFormat,        "bad_format",        "holds no waveform of its format")
// clang-format on

enum class Reason {
    None,  // it went as asked
#define TANDREL_REASON_NAME(name, code, words) name,
    TANDREL_REASONS(TANDREL_REASON_NAME)
#undef TANDREL_REASON_NAME
};

// How many reasons there are, None among them.
#define TANDREL_REASON_ONE(name, code, words) +1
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
