// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a board, and the simulated board's call log and error texts, as a test reads them.
#pragma once

#include <QString>
#include <QStringList>

#include <cmath>
#include <string>

#include "qandex.h"
#include "qandex_sim.h"

// Opens the board of that name: its id, or 0 if it does not open.
inline uint16_t Open(const char *name = "QAN000")
{
    uint16_t id = 0;
    return QanInit(name, &id) == QAN_SUCCESS ? id : 0;
}

// The library's text for a status.
inline std::string ErrorText(int32_t status)
{
    char text[256];
    QanGetErrorString(status, text);
    return text;
}

// What the simulated board outputs on the channel now; NaN if it does not say.
inline double ChannelValue(uint16_t id, int channel)
{
    double v = std::nan("");
    QanSimChannelOutputValue(id, int16_t(channel), &v);
    return v;
}

// Every library call since the last QanSimClearCalls, oldest first.
inline QStringList BoardCalls()
{
    QStringList calls;
    char line[256];
    for (size_t i = 0; i < QanSimCallCount(); ++i) {
        QanSimCall(i, line, sizeof line);
        calls << QString::fromUtf8(line);
    }
    return calls;
}

// The calls, leaving out the console's own QanGetErrorString lookups.
inline QStringList BoardCallsButErrorTexts()
{
    QStringList calls = BoardCalls();
    calls.removeIf([](const QString &c) { return c.startsWith("QanGetErrorString("); });
    return calls;
}

// The three lines the console appends for a failed call.
inline QString Report(const char *function, int32_t status)
{
    char text[256];
    QanGetErrorString(status, text);
    return QString("関数\"%1\"でエラーが発生しました。\r\nエラーコード:%2\r\nエラー内容:%3\r\n")
        .arg(function)
        .arg(status)
        .arg(QString::fromUtf8(text));
}
