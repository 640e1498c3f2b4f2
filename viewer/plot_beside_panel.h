// SPDX-License-Identifier: GPL-3.0-or-later
// The plot beside its side panel, as both windows lay them out: the plot
// takes what the window gains, and the panel scrolls where the window is too
// low for its rows, rather than squeeze them over one another.
#pragma once

class QSplitter;
class QWidget;

// A splitter of the plot on the left and the panel, in a scroll area of its
// own, on the right; it takes both.
QSplitter *PlotBesidePanel(QWidget *plot, QWidget *panel);
