// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_plot.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace {

// WritePlot stacks panels of this height, so three of them make a picture 1000 by 1080.
constexpr QSize kPlotSize{1000, 360};  // a panel's
constexpr int kLeft = 80, kRight = 20, kTop = 34, kBottom = 46;

// A step of 1, 2 or 5 times a power of ten giving about `ticks` ticks over the span.
double NiceStep(double span, int ticks)
{
    // The span must be above zero for the logarithm. A span of 1 with 6 ticks gives raw 0.1667 and
    // power 0.1; 0.1 is too small, so the step is 0.2.
    double raw = span / ticks;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    // Reached only if rounding leaves 10 * power just short of raw.
    return 10 * power;
}

// A symmetric range about zero that holds the values, at least +-floor.
void SymmetricRange(const std::vector<double> &y, double floor, double &low, double &high)
{
    // Starting from the floor keeps a nearly perfect board from being magnified until its noise
    // fills the panel. Infinite and NaN values do not count.
    double most = floor;
    for (double v : y)
        if (std::isfinite(v))
            most = std::max(most, std::fabs(v));
    double step = NiceStep(2 * most, 6);
    // Adds 5 % of headroom, then rounds up to a whole number of steps so that zero and both ends
    // fall on grid lines. With most at 0.5 the step is 0.2, 0.525 / 0.2 rounds up to 3, and the
    // range is +-0.6.
    high = std::ceil(most * 1.05 / step) * step;
    low = -high;
}

PlotPanel Panel(QString title, QString xLabel, std::vector<double> x, std::vector<double> y)
{
    PlotPanel p;
    p.title = std::move(title);
    p.xLabel = std::move(xLabel);
    p.x = std::move(x);
    p.y = std::move(y);
    // The x values must be ascending, as the first and last are taken for the ends. A single point
    // still gets a width of 1, which keeps PixelX from dividing by zero. The y range stays at its
    // default for the caller to set.
    if (!p.x.empty()) {
        p.xMin = p.x.front();
        p.xMax = std::max(p.x.back(), p.xMin + 1);
    }
    return p;
}

QString Tick(double v)
{
    // Repeated adding of a step can miss zero by a rounding error, which would otherwise be
    // printed as something like 2.8e-17.
    return QString::number(std::fabs(v) < 1e-12 ? 0.0 : v, 'g', 6);
}

void DrawPanel(QPainter &painter, const PlotPanel &p)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    // Grid and ticks.
    double yStep = NiceStep(p.yMax - p.yMin, 6), xStep = NiceStep(p.xMax - p.xMin, 8);
    painter.setPen(QColor(225, 225, 225));
    // Starts at the first multiple of the step inside the range. The small tolerance keeps the top
    // grid line when the accumulated sum lands a hair above yMax.
    for (double y = std::ceil(p.yMin / yStep) * yStep; y <= p.yMax + 1e-9 * yStep; y += yStep) {
        int py = static_cast<int>(std::lround(p.PixelY(y)));
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(p.frame.left(), py, p.frame.right(), py);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, py - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, Tick(y));
    }
    for (double x = std::ceil(p.xMin / xStep) * xStep; x <= p.xMax + 1e-9 * xStep; x += xStep) {
        int px = static_cast<int>(std::lround(p.PixelX(x)));
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(px, p.frame.top(), px, p.frame.bottom());
        painter.setPen(Qt::black);
        painter.drawText(QRect(px - 50, p.frame.bottom() + 4, 100, 16), Qt::AlignHCenter | Qt::AlignTop, Tick(x));
    }
    painter.setPen(Qt::black);
    painter.drawText(
        QRect(p.frame.left(), p.frame.top() - 26, p.frame.width(), 20), Qt::AlignLeft | Qt::AlignBottom, p.title);
    painter.drawText(QRect(p.frame.left(), p.frame.bottom() + 22, p.frame.width(), 20), Qt::AlignHCenter, p.xLabel);

    // The trace: each pixel column from its least to its greatest value,
    // joined to the column before, so that it has no gap.
    painter.setPen(QPen(kPlotTrace, 1));
    // No column drawn yet; real columns start at the frame's left edge, so -1 cannot be one of
    // them.
    int lastColumn = -1;
    double lastY = 0;
    size_t i = 0;
    while (i < p.x.size()) {
        // With 65536 codes on a 900 pixel wide frame, some 73 codes share a column and become one
        // vertical line.
        int column = static_cast<int>(std::lround(p.PixelX(p.x[i])));
        double lo = p.PixelY(p.y[i]), hi = lo;
        size_t j = i;
        // Starts at i itself, so each round takes at least one point and the outer loop moves on.
        // Pixel rows grow downwards, so lo is the greatest value and hi the least.
        for (; j < p.x.size() && std::lround(p.PixelX(p.x[j])) == column; ++j) {
            lo = std::min(lo, p.PixelY(p.y[j]));
            hi = std::max(hi, p.PixelY(p.y[j]));
        }
        double first = p.PixelY(p.y[i]);
        // The join runs from the last value of the previous column to the first of this one,
        // following the order of the codes rather than the extremes.
        if (lastColumn >= 0)
            painter.drawLine(QPointF(lastColumn, lastY), QPointF(column, first));
        painter.drawLine(QPointF(column, lo), QPointF(column, hi));
        lastColumn = column;
        lastY = p.PixelY(p.y[j - 1]);
        i = j;
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(p.frame.adjusted(-1, -1, 0, 0));
}

}  // namespace

double PlotPanel::PixelX(double value) const
{
    // Width less one puts xMax on the frame's last pixel column, not one beyond it. Unlike PixelY
    // this does not clamp, so x must lie within the range.
    return frame.left() + (value - xMin) / (xMax - xMin) * (frame.width() - 1);
}

double PlotPanel::PixelY(double value) const
{
    // Values outside the range are drawn on the frame's edge, such as a spectrum bin under the
    // -200 dBFS bottom.
    double v = std::clamp(value, yMin, yMax);
    return frame.bottom() - (v - yMin) / (yMax - yMin) * (frame.height() - 1);
}

std::vector<PlotPanel> LayOutPlot(const MeasureReport &report, QSize size)
{
    std::vector<PlotPanel> panels;
    if (report.statics) {
        const StaticFigures &s = *report.statics;
        std::vector<double> codes(s.codes.begin(), s.codes.end());
        PlotPanel inl = Panel("INL (end point), LSB", "code", codes, s.inlEndPointLsb);
        SymmetricRange(inl.y, 0.5, inl.yMin, inl.yMax);
        panels.push_back(inl);
        // The DNL of each code but the last, at its code.
        std::vector<double> dnlCodes(codes.begin(), codes.end() - 1);
        PlotPanel dnl = Panel(
            s.adjacent ? "DNL, LSB" : "DNL over each stretch between swept codes, LSB", "code", dnlCodes, s.dnlLsb);
        // The DNL has no point at the last code, so its own range would end earlier; sharing the
        // INL's end keeps a code in the same column in both panels.
        dnl.xMax = inl.xMax;
        SymmetricRange(dnl.y, 0.5, dnl.yMin, dnl.yMax);
        panels.push_back(dnl);
    }
    if (report.dynamics) {
        const PowerSpectrum &sp = report.dynamics->spectrum;
        // Half the range is the amplitude of the largest sine that fits, which is 0 dBFS. On a
        // range of -10 to 10 an amplitude of 5 plots at about -6.02.
        double fullScale = (report.high - report.low) / 2;
        std::vector<double> bins, dbfs;
        // Bin 0, the constant part, is left out. The 1e-300 keeps an empty bin from giving minus
        // infinity.
        for (size_t k = 1; k < sp.amplitude.size(); ++k) {
            bins.push_back(static_cast<double>(k));
            dbfs.push_back(20 * std::log10(std::max(sp.amplitude[k], 1e-300) / fullScale));
        }
        PlotPanel spectrum = Panel("Spectrum, dBFS", "bin (cycles in the samples)", bins, dbfs);
        spectrum.xMin = 0;
        spectrum.yMax = 0;
        double least = 0;
        for (double v : dbfs)
            least = std::min(least, v);
        // Rounds down to a multiple of 20, but never below -200: a least value of -113 gives -120.
        spectrum.yMin = std::max(-200.0, std::floor(least / 20) * 20);
        panels.push_back(spectrum);
    }
    // The frames come last because the height of each depends on how many panels there are; the 1
    // avoids dividing by zero when there are none.
    int height = size.height() / std::max<int>(1, static_cast<int>(panels.size()));
    for (size_t i = 0; i < panels.size(); ++i)
        panels[i].frame =
            QRect(kLeft, static_cast<int>(i) * height + kTop, size.width() - kLeft - kRight, height - kTop - kBottom);
    return panels;
}

void DrawPlot(QPainter &painter, const std::vector<PlotPanel> &panels, QSize size, const QString &caption)
{
    // A new QImage holds undefined pixels, so the whole area has to be painted first.
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    for (const PlotPanel &p : panels)
        DrawPanel(painter, p);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kLeft, 2, size.width() - kLeft - kRight, 14), Qt::AlignRight | Qt::AlignTop, caption);
}

QString PlotCaption(const MeasureReport &report)
{
    return QString::fromStdString(report.device + ", " + report.rangeLabel +
        (report.serial.empty() ? "" : ", " + report.serial) + (report.date.empty() ? "" : ", " + report.date));
}

bool WritePlot(const std::string &path, const MeasureReport &report, std::string &error)
{
    // Must agree with the number of panels LayOutPlot makes, two for statics and one for dynamics,
    // or they would be squeezed or stretched.
    int count = (report.statics ? 2 : 0) + (report.dynamics ? 1 : 0);
    QSize size(kPlotSize.width(), kPlotSize.height() * std::max(count, 1));
    std::vector<PlotPanel> panels = LayOutPlot(report, size);
    QString caption = PlotCaption(report);
    QString file = QString::fromStdString(path);
    if (file.endsWith(".svg")) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle("tandrel-measure");
        svg.setDescription(caption);
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = path + ": cannot be written";
            return false;
        }
        DrawPlot(painter, panels, size, caption);
        // Ending the painter completes the SVG, so it comes before the look for the file.
        painter.end();
        if (!QFile::exists(file)) {
            error = path + ": cannot be written";
            return false;
        }
        return true;
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawPlot(painter, panels, size, caption);
    // The painter has to let go of the image before it is given its texts and saved.
    painter.end();
    image.setText("Title", "tandrel-measure");
    image.setText("Description", caption);
    if (!image.save(file, "PNG")) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
