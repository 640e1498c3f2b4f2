// SPDX-License-Identifier: GPL-3.0-or-later
#include "library_failure.h"

#include "qandex.h"

// Turns a failing status into an exception, fetching the library's text only on failure.
void Check(const char *function, int32_t status)
{
    if (status == QAN_SUCCESS)
        return;
    char text[256] = {};
    QanGetErrorString(status, text);
    throw LibraryFailure{function, status, text};
}
