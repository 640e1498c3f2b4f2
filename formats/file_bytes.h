// SPDX-License-Identifier: GPL-3.0-or-later
// A file's bytes whole in memory, for the readers that parse a buffer.
#pragma once

#include <string>

#include "outcome.h"

// Reads the regular file at path into bytes. CannotOpen for a file that is
// missing, may not be read or is no regular file (a FIFO or device may never
// end); ReadFailed when reading fails part way; NoMemory when it does not fit.
Reason ReadFileBytes(const char *path, std::string &bytes);

// The first bytes of the file, at most max; empty when it cannot be read.
std::string FileStart(const char *path, size_t max);
