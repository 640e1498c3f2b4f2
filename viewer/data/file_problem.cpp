// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_problem.h"

#include <QCoreApplication>

QString ReasonText(const Outcome &outcome)
{
    switch (outcome.reason) {
    case Reason::NoSuchFile: return QCoreApplication::translate("FileProblem", "no such file");
    case Reason::PermissionDenied: return QCoreApplication::translate("FileProblem", "permission denied");
    case Reason::IsAFolder: return QCoreApplication::translate("FileProblem", "is a folder");
    case Reason::NotRegular: return QCoreApplication::translate("FileProblem", "is not a regular file");
    case Reason::ReadFailed: return QCoreApplication::translate("FileProblem", "reading it failed part way");
    case Reason::NoMemory: {
        // What ran short: the samples, or what the detail names (marked for translation where it is set).
        const char *words = outcome.detail.empty()
            ? QT_TRANSLATE_NOOP("FileProblem", "not enough memory for its samples")
            : outcome.detail.c_str();
        // The words are the lookup key, and translate gives them back unchanged when it finds no
        // translation, so the message is never lost.
        return QCoreApplication::translate("FileProblem", words);
    }
    case Reason::Binary: return QCoreApplication::translate("FileProblem", outcome.detail.c_str());
    // BadFormat and the reasons not listed above end here: their text is decoded from the locale's
    // encoding, with no translation looked up.
    default: break;
    }
    // The readers' own words, and the system's.
    return QString::fromLocal8Bit(OutcomeWords(outcome));
}

QString CannotReadMessage(const QString &name, const Outcome &outcome)
{
    switch (outcome.reason) {
    // The reason is written into this sentence, so a change to ReasonText's words for ReadFailed
    // must be made here too.
    case Reason::ReadFailed:
        return QCoreApplication::translate("Waveform", "Cannot read %1: reading it failed part way.").arg(name);
    case Reason::NoMemory:
    case Reason::Binary:
    case Reason::BadFormat:
        // Both arguments go in by one call, so that a %2 within the file name is not taken for the
        // reason's place, as chained calls would.
        return QCoreApplication::translate("Waveform", "Cannot load %1: %2.").arg(name, ReasonText(outcome));
    default: return QCoreApplication::translate("Waveform", "Cannot open %1: %2.").arg(name, ReasonText(outcome));
    }
}
