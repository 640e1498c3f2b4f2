// SPDX-License-Identifier: GPL-3.0-or-later
// The files of every format that write_files.py writes with the formats'
// own tools, for the tests that read them.
#pragma once

#include <QProcess>
#include <QString>

// Writes them into dir: the tool's exit status, or -1 when it did not finish in a minute.
inline int WriteFormatFiles(const QString &dir)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(TANDREL_PYTHON, {QStringLiteral(FORMATS_TEST_DIR "/write_files.py"), dir});
    return tool.waitForFinished(60000) ? tool.exitCode() : -1;
}
