// SPDX-License-Identifier: LGPL-2.1-or-later
// How the library reads a board's name, for the library and for programs
// that tell a real board from a simulated one as the library does.
#pragma once

// The board number that a device name names ("comedi3" or "/dev/comedi3",
// with no leading zero, below 48), or -1: any other name is a simulated
// board's, which QANDEX_BOARDS lists.
int ComediMinor(const char *name);

// Why a real board's device file is not there: comedi's kernel module is not
// loaded, or it is and no driver of it has made that board.
enum class ComediAbsence { kNoModule, kNoBoard };
ComediAbsence WhyComediAbsent();
