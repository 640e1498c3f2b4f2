// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-measure's picture: INL and DNL against code for a static test,
// and the spectrum in dBFS for a dynamic one, one panel above the other, as
// a PNG or an SVG. Each panel's trace covers, in each pixel column, the
// least to the greatest value of the codes (or bins) that fall in it, so
// that a single wide code shows at any width.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "measure_report.h"

class QPainter;

struct PlotPanel {
    QString title, xLabel;
    std::vector<double> x, y;
    double xMin = 0, xMax = 1, yMin = -1, yMax = 1;
    QRect frame;  // the plot area, in pixels; x at its left edge is xMin, y at its bottom edge yMin

    // Where a value falls in the frame.
    double PixelX(double value) const;
    double PixelY(double value) const;
};

constexpr QColor kPlotTrace{0x1f, 0x5f, 0xb4};

// The panels for the report at that size.
std::vector<PlotPanel> LayOutPlot(const MeasureReport &report, QSize size);
void DrawPlot(QPainter &painter, const std::vector<PlotPanel> &panels, QSize size, const QString &caption);
// The line atop the picture: the board, its range and serial, and the date.
QString PlotCaption(const MeasureReport &report);
// Writes the picture, by the file's ending; false with error if it cannot.
bool WritePlot(const std::string &path, const MeasureReport &report, std::string &error);
