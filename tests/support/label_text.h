// SPDX-License-Identifier: GPL-3.0-or-later
// What a window's label shows, by the object name the window gives it: the
// tests read a window as its user does, without readers in its header.
#pragma once

#include <QLabel>
#include <QString>
#include <cmath>

inline QString LabelText(const QObject &window, const char *name)
{
    const auto *label = window.findChild<const QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no label named %1)").arg(QLatin1String(name));
}

// A figure's number as its label shows it, without its unit; NaN for "—".
inline double LabelValue(const QObject &window, const char *name)
{
    bool ok;
    double v = LabelText(window, name).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? v : NAN;
}
