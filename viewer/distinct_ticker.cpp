// SPDX-License-Identifier: GPL-3.0-or-later
#include "distinct_ticker.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this, more digits of a double tell nothing more.
constexpr int kMostDigits = 17;

// Whether every tick written with that many digits reads back within a
// thousandth of the step between ticks: then no two labels are alike, and
// none shows another value than its tick's.
bool ShownExactly(const QVector<double> &ticks, char format, int digits)
{
    double step = HUGE_VAL;
    for (int i = 1; i < ticks.size(); ++i)
        step = std::min(step, std::abs(ticks[i] - ticks[i - 1]));
    if (!std::isfinite(step))
        return true;
    return std::all_of(ticks.begin(), ticks.end(),
        [&](double tick) { return std::abs(QString::number(tick, format, digits).toDouble() - tick) <= step * 1e-3; });
}

}  // namespace

QVector<QString> DistinctTicker::createLabelVector(
    const QVector<double> &ticks, const QLocale &locale, QChar formatChar, int precision)
{
    int digits = precision;
    while (digits < kMostDigits && !ShownExactly(ticks, formatChar.toLatin1(), digits))
        ++digits;
    return QCPAxisTicker::createLabelVector(ticks, locale, formatChar, digits);
}

void TellTicksApart(QCPAxis *axis)
{
    axis->setTicker(QSharedPointer<DistinctTicker>::create());
}
