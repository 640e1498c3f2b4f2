// SPDX-License-Identifier: GPL-3.0-or-later
// A plot's trace by the name its legend gives it: the tests find what a plot
// draws as its user does, without readers in the widget's header.
#pragma once

#include <QString>
#include <qcustomplot.h>

inline QCPGraph *GraphNamed(const QCustomPlot &plot, const QString &name)
{
    for (int i = 0; i < plot.graphCount(); ++i)
        if (plot.graph(i)->name() == name)
            return plot.graph(i);
    qFatal("the plot draws nothing named %s", qPrintable(name));
}
