// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' tick labels, each showing its own tick's value: the axis's
// precision (six digits), and as many more as the ticks need where they lie
// close together far from zero, such as an almost flat line at 1e38 or a
// sample index of tens of millions zoomed in.
#pragma once

#include <qcustomplot.h>

class DistinctTicker : public QCPAxisTicker {
protected:
    QVector<QString> createLabelVector(
        const QVector<double> &ticks, const QLocale &locale, QChar formatChar, int precision) override;
};

// Gives the axis this ticker.
void TellTicksApart(QCPAxis *axis);
