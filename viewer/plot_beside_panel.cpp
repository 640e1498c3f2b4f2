// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot_beside_panel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

QSplitter *PlotBesidePanel(QWidget *plot, QWidget *panel)
{
    auto *scroll = new QScrollArea;
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Scrolled up and down only: the panel is as wide as its rows, and the scroll bar beside them.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(panel->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    auto *split = new QSplitter;
    split->addWidget(plot);
    split->addWidget(scroll);
    split->setStretchFactor(0, 1);
    split->setSizes({900, 300});
    return split;
}
