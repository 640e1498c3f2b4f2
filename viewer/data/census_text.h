// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer says of the lines of a file that are not plain numbers,
// which the console reads without a word: in the side panel, the status
// bar and on the command line.
#pragma once

#include <QStringList>

#include "waveform_reader.h"

// One sentence each, without a final stop: lines that are not numbers,
// lines with text after their number, a file that is not text or holds NUL
// bytes. Empty for a file of plain numbers. name is the file as the
// sentences name it; without one, those about the whole file begin with
// their verb, for a message that names the file before them.
QStringList CensusNotes(const WaveformCensus &census, const QString &name);

// Whether --strict refuses the file: anything CensusNotes speaks of.
bool CensusFaulty(const WaveformCensus &census);
