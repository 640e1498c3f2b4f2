// SPDX-License-Identifier: GPL-3.0-or-later
#include "census_text.h"

#include <QCoreApplication>

namespace {

// The context of the notes' translations.
struct CensusText {
    // Gives the struct a static tr(), so that the free function below can translate without a
    // QObject.
    Q_DECLARE_TR_FUNCTIONS(CensusText)
};

}  // namespace

// Gives at most three notes, in a fixed order: one on the bytes, one on lines read as 0, one on
// trailing text. A census with none of these gives an empty list.
QStringList CensusNotes(const WaveformCensus &census, const QString &name)
{
    QStringList notes;
    // After "PATH: " on the command line, the file goes without saying.
    bool named = !name.isEmpty();
    // The branches exclude one another, so a binary file with NUL bytes gets a single note
    // carrying the count.
    if (census.binary && census.nulBytes)
        notes << (named ? CensusText::tr("%1 is not text: it holds %2 NUL bytes").arg(name).arg(census.nulBytes)
                        : CensusText::tr("is not text: it holds %1 NUL bytes").arg(census.nulBytes));
    else if (census.binary)
        notes << (named ? CensusText::tr("%1 is not text: it holds control bytes").arg(name)
                        : CensusText::tr("is not text: it holds control bytes"));
    else if (census.nulBytes)
        notes << (named ? CensusText::tr("%1 holds %2 NUL bytes").arg(name).arg(census.nulBytes)
                        : CensusText::tr("holds %1 NUL bytes").arg(census.nulBytes));
    if (census.notNumbers == 1)
        notes << CensusText::tr("1 line is not a number, read as 0 (line %1)").arg(census.firstNotNumberLine);
    else if (census.notNumbers > 1)
        notes << CensusText::tr("%1 lines are not numbers, read as 0 (first at line %2)")
                     .arg(census.notNumbers)
                     .arg(census.firstNotNumberLine);
    if (census.trailingText == 1)
        notes << CensusText::tr("1 line has text after its number, read as that number (line %1)")
                     .arg(census.firstTrailingTextLine);
    else if (census.trailingText > 1)
        notes << CensusText::tr("%1 lines have text after their number, read as that number (first at line %2)")
                     .arg(census.trailingText)
                     .arg(census.firstTrailingTextLine);
    return notes;
}

// Tests the same four fields that CensusNotes reports on, so a faulty census is one that yields a
// note; a new kind of note needs its field here too.
bool CensusFaulty(const WaveformCensus &census)
{
    return census.binary || census.nulBytes || census.notNumbers || census.trailingText;
}
