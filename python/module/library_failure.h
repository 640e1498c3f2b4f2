// SPDX-License-Identifier: GPL-3.0-or-later
// Failures the compiled module reports, each turned into the package's own
// exception at the module's edge (module.cpp).
#pragma once

#include <cstdint>
#include <string>

// A library call that failed: its function, its status and the library's text.
struct LibraryFailure {
    std::string function;
    int32_t status = 0;
    std::string message;
};

// A waveform file that could not be read, with the reader's reason and line.
struct ReadFailure {
    std::string reason;  // the readers' reason code (outcome.h), or bad_format_name, no_column
    std::string path;
    std::string message;
};

// A verification that cannot be made on this board or at this clock.
struct VerifyUnavailable {
    std::string message;
};

// Throws LibraryFailure with the library's text unless status is QAN_SUCCESS.
void Check(const char *function, int32_t status);
