// SPDX-License-Identifier: GPL-3.0-or-later
// Why a file could not be read, in the viewer's words: the few words its
// messages end with, and the window's sentence.
#pragma once

#include <QString>

#include "outcome.h"

// "no such file", "is a folder", "permission denied", "is not a regular
// file", "reading it failed part way", a reader's own words for a file that
// holds no waveform of its format, or the system's for another failure.
QString ReasonText(const Outcome &outcome);

// The sentence the window shows for a file of that name that could not be
// read: "Cannot open NAME: no such file."
QString CannotReadMessage(const QString &name, const Outcome &outcome);
