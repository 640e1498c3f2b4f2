// SPDX-License-Identifier: GPL-3.0-or-later
// Why a file cannot be opened for reading, told exactly, so that every
// program that reads waveform files says the same thing about it.
#pragma once

#include <string>

enum class OpenProblem {
    None,              // it opens
    NoSuchFile,        // nothing by that name, or a part of the path is no folder
    IsFolder,          // a folder by that name
    NotRegularFile,    // a FIFO, device or socket: it may never end, and is not waited on
    PermissionDenied,  // the file or a folder on its path may not be read
    Other,             // another failure of the system, in its own words
};

// Looks at the file at path as a reader would open it: without blocking, so
// that a FIFO is told at once. error is the system's errno for Other, else 0.
OpenProblem WhyCannotOpen(const char *path, int &error);

// The few words a message ends with: "no such file", "is a folder", "is not
// a regular file", "permission denied", or the system's own for Other.
std::string OpenProblemText(OpenProblem problem, int error);
