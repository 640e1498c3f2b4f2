// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot_view.h"

#include <QFileInfo>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "finite_extremes.h"
#include "pixel_columns.h"
#include "ranges.h"

namespace {

const QColor kColours[] = {QColor(31, 119, 180), QColor(44, 160, 44), QColor(148, 103, 189), QColor(140, 86, 75),
                           QColor(23, 190, 207)};
const QColor kQuantised(255, 127, 14);
const QColor kOutside(214, 39, 40);
constexpr int kMarkPixels = 4;

// Infinities cannot be drawn: the plot leaves a gap there.
double Drawable(double v)
{
    return std::isfinite(v) ? v : std::nan("");
}

}  // namespace

PlotView::PlotView(QWidget *parent) : QCustomPlot(parent), m_range(&RangeAt(0))
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setMouseTracking(true);  // for the read-out, with no button held
    axisRect()->setRangeZoom(Qt::Horizontal);
    setNoAntialiasingOnDrag(true);

    // The quantised trace and the marks are drawn over the waveforms.
    addLayer(QStringLiteral("marks"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_quantised = addGraph();
    m_quantised->setLayer(QStringLiteral("marks"));
    m_quantised->setPen(QPen(kQuantised, 1));
    m_quantised->setAdaptiveSampling(false);
    m_quantised->setName(QStringLiteral("16-bit output"));
    m_outside = addGraph();
    m_outside->setLayer(QStringLiteral("marks"));
    m_outside->setLineStyle(QCPGraph::lsNone);
    m_outside->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kOutside, kOutside, 5));
    m_outside->setName(QStringLiteral("outside the range"));
    for (QCPItemStraightLine **line : {&m_low, &m_high}) {
        *line = new QCPItemStraightLine(this);
        (*line)->setPen(QPen(kOutside, 1, Qt::DashLine));
    }
    // The legend in a row of its own above the plot, so that it never hides the data.
    legend->setVisible(true);
    axisRect()->insetLayout()->take(legend);
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowSpacing(0);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setMargins(QMargins(0, 4, 0, 0));

    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] { Refill(); });
    // And again once the layout is known, just before every drawing (the window's, a grab's
    // and an export's at another size): the columns are the pixels of the plot as drawn.
    connect(this, &QCustomPlot::afterLayout, this, [this] { Refill(); });
    // The value axis too: where the 16-bit trace departs visibly depends on its scale.
    connect(yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] { Refill(); });
    UpdateAxes();
}

void PlotView::SetWaveforms(const std::vector<const Waveform *> &waveforms, int current)
{
    for (QCPGraph *g : m_graphs)
        removeGraph(g);
    m_graphs.clear();
    m_waveforms = waveforms;
    m_current = current;
    for (size_t i = 0; i < waveforms.size(); ++i) {
        QCPGraph *g = addGraph();
        // Not antialiased: 6 ms instead of 14 at full view (bench/plot_widgets.cpp), with no
        // visible loss at two points a column. One-pixel pens only: a wider one strokes a
        // dense trace as one outline, and a redraw of a big file took minutes.
        g->setAntialiased(false);
        // The points are a pixel column's already; resampling them again would mix columns.
        g->setAdaptiveSampling(false);
        QColor colour = kColours[i % std::size(kColours)];
        if (int(i) != current)
            colour.setAlpha(110);
        g->setPen(QPen(colour, 1));
        g->setName(QFileInfo(waveforms[i]->path).fileName());
        m_graphs.push_back(g);
    }
    UpdateAxes();
    Refill();
}

void PlotView::SetRange(const Range &range)
{
    m_range = &range;
    UpdateAxes();
    Refill();
    replot();
}

void PlotView::SetClockUs(double clockUs)
{
    double index0 = IndexOfX(xAxis->range().lower), index1 = IndexOfX(xAxis->range().upper);
    m_clockUs = clockUs;
    UpdateAxes();
    xAxis->setRange(XOfIndex(index0), XOfIndex(index1));
    Refill();
    replot();
}

void PlotView::SetTimeAxis(bool time)
{
    double index0 = IndexOfX(xAxis->range().lower), index1 = IndexOfX(xAxis->range().upper);
    m_time = time;
    UpdateAxes();
    xAxis->setRange(XOfIndex(index0), XOfIndex(index1));
    Refill();
    replot();
}

void PlotView::SetQuantisedShown(bool shown)
{
    m_quantised->setVisible(shown);
    Refill();
    replot();
}

double PlotView::XOfIndex(double i) const
{
    return m_time ? i * m_clockUs * 1e-6 / m_timeUnitS : i;
}

double PlotView::IndexOfX(double x) const
{
    return m_time ? x * m_timeUnitS / (m_clockUs * 1e-6) : x;
}

void PlotView::UpdateAxes()
{
    int32_t longest = 0;
    for (const Waveform *w : m_waveforms)
        longest = std::max(longest, w->count);
    double duration = longest * m_clockUs * 1e-6;
    const char *unit = "s";
    m_timeUnitS = 1;
    if (duration < 1e-3) {
        m_timeUnitS = 1e-6;
        unit = "µs";
    } else if (duration < 1) {
        m_timeUnitS = 1e-3;
        unit = "ms";
    }
    xAxis->setLabel(m_time ? QStringLiteral("time (%1)").arg(QString::fromUtf8(unit)) : QStringLiteral("sample index"));
    yAxis->setLabel(QStringLiteral("value (%1)").arg(UnitOf(*m_range)));
    m_low->point1->setCoords(0, m_range->low);
    m_low->point2->setCoords(1, m_range->low);
    m_high->point1->setCoords(0, m_range->high);
    m_high->point2->setCoords(1, m_range->high);
}

void PlotView::ResetView()
{
    int32_t longest = 0;
    // In double: the span of two floats near their limits is beyond a float.
    double low = INFINITY, high = -INFINITY;
    for (const Waveform *w : m_waveforms) {
        longest = std::max(longest, w->count);
        Extremes e = FiniteExtremesOf(*w, 0, w->count).extremes;
        if (!e.Empty()) {
            low = std::min<double>(low, e.min);
            high = std::max<double>(high, e.max);
        }
    }
    if (low > high)
        low = -1, high = 1;
    double margin = high > low ? (high - low) * 0.05 : 1;
    yAxis->setRange(low - margin, high + margin);
    xAxis->setRange(XOfIndex(0), XOfIndex(std::max(longest, 1)));
    Refill();
    replot();
}

void PlotView::Refill()
{
    for (size_t i = 0; i < m_waveforms.size(); ++i)
        FillGraph(m_graphs[i], *m_waveforms[i], false);
    bool current = m_current >= 0 && m_current < int(m_waveforms.size());
    if (current && m_quantised->visible())
        FillGraph(m_quantised, *m_waveforms[m_current], true);
    else
        m_quantised->data()->clear();
    if (current)
        FillOutsideMarks(*m_waveforms[m_current]);
    else
        m_outside->data()->clear();
}

// At most as many samples as pixel columns: each sample, held until the
// next, as the converter holds it. More: for each pixel column of the plot,
// the extremes of the samples whose time falls in it (pixel_columns below),
// as four points on the column's pixel: the value it shares with the column
// before, its minimum, its maximum, and the value it shares with the next.
// The line from one column to the next is then level, at a value within both
// columns' extremes, and draws nothing outside them.
//
// The 16-bit trace is drawn only where it departs from the samples by half a
// pixel or more (clipping, and the converter's steps when zoomed in far):
// elsewhere it would lie under the samples' trace, at the cost of a second
// full trace in every redraw.
void PlotView::FillGraph(QCPGraph *graph, const Waveform &w, bool quantised)
{
    auto output = [this](float v) { return Produced(*m_range, Quantise(*m_range, v)); };
    auto departs = [&](float v) { return std::abs(yAxis->coordToPixel(output(v)) - yAxis->coordToPixel(v)) >= 0.5; };
    auto put = [this](double x, double v) {
        m_keys.append(x);
        m_values.append(Drawable(v));
    };
    int columns = std::max(1, axisRect()->width());
    int64_t begin = std::max<int64_t>(0, std::floor(IndexOfX(xAxis->range().lower)));
    int64_t end = std::min<int64_t>(w.count, std::ceil(IndexOfX(xAxis->range().upper)) + 1);
    m_keys.clear();
    m_values.clear();
    if (begin >= end) {
        // nothing of it in view
    } else if (end - begin <= columns) {
        graph->setLineStyle(QCPGraph::lsStepLeft);
        for (int64_t i = begin; i < end; ++i) {
            float v = w.samples[i];
            if (!quantised) {
                put(XOfIndex(i), v);
            } else if (departs(v)) {
                put(XOfIndex(i), output(v));
                put(XOfIndex(i + 1), output(v));
            } else {
                put(XOfIndex(i), NAN);
            }
        }
        if (!quantised)
            put(XOfIndex(end), w.samples[end - 1]);  // the last sample's hold
    } else {
        graph->setLineStyle(QCPGraph::lsLine);
        QCPRange range = xAxis->range();
        double first = IndexOfX(range.lower), perPixel = IndexOfX(range.lower + range.size() / columns) - first;
        FillPixelColumns(w, columns, first, perPixel, m_pixelColumns);
        const std::vector<PixelColumn> &all = m_pixelColumns;
        for (size_t k = 0; k < all.size(); ++k) {
            const PixelColumn &c = all[k];
            // A quarter into the pixel: the painter takes it to this pixel whether it rounds
            // coordinates or cuts them, and whatever the error of the axis's arithmetic.
            double x = xAxis->pixelToCoord(axisRect()->left() + c.pixel + 0.25);
            float in = k > 0 && all[k - 1].pixel + 1 == c.pixel ? all[k - 1].join : c.extremes.min;
            float out = k + 1 < all.size() && all[k + 1].pixel == c.pixel + 1 ? c.join : c.extremes.max;
            bool last = k + 1 == all.size() || all[k + 1].pixel != c.pixel + 1;
            // The painter leaves out a line's last pixel: the last column of a run ends with a
            // line into the next pixel, which is then left out.
            double beyond = xAxis->pixelToCoord(axisRect()->left() + c.pixel + 1.25);
            if (!quantised) {
                for (float v : {in, c.extremes.min, c.extremes.max, out})
                    put(x, v);
                if (last)
                    put(beyond, out);
            } else if (departs(c.extremes.min) || departs(c.extremes.max)) {
                for (float v : {in, c.extremes.min, c.extremes.max, out})
                    put(x, output(v));
                if (last)
                    put(beyond, output(out));
            } else {
                put(x, NAN);
            }
        }
    }
    graph->setData(m_keys, m_values, true);
}

void PlotView::FillOutsideMarks(const Waveform &w)
{
    int columns = std::max(1, axisRect()->width());
    int64_t begin = std::max<int64_t>(0, std::floor(IndexOfX(xAxis->range().lower)));
    int64_t end = std::min<int64_t>(w.count, std::ceil(IndexOfX(xAxis->range().upper)) + 1);
    m_keys.clear();
    m_values.clear();
    if (begin < end) {
        // A mark for every few pixels at most: a mark is wider than a column, and drawing one
        // for each column would take longer than the rest of the plot.
        // Infinities are marked at the plot's edge, the whole mark inside it.
        double topEdge = yAxis->pixelToCoord(axisRect()->top() + kMarkPixels / 2 + 1);
        double bottomEdge = yAxis->pixelToCoord(axisRect()->bottom() - kMarkPixels / 2 - 1);
        int marks = std::max(1, columns / kMarkPixels);
        int64_t perColumn = std::max<int64_t>(1, (end - begin + marks - 1) / marks);
        for (int64_t from = begin; from < end; from += perColumn) {
            Extremes e = w.summary.Span(from, std::min(end, from + perColumn));
            double x = XOfIndex(from + (perColumn > 1 ? perColumn / 2.0 : 0.5));
            if (e.min < m_range->low) {
                m_keys.append(x);
                m_values.append(std::isinf(e.min) ? bottomEdge : e.min);
            }
            if (e.max > m_range->high) {
                m_keys.append(x);
                m_values.append(std::isinf(e.max) ? topEdge : e.max);
            }
        }
    }
    m_outside->setData(m_keys, m_values, true);
}

bool PlotView::Export(const QString &path, QString &error)
{
    bool saved;
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size());
        svg.setViewBox(rect());
        svg.setResolution(96);  // so that its size in millimetres is the plot's in CSS pixels
        svg.setTitle(QStringLiteral("tandrel-view"));
        QCPPainter painter;
        saved = painter.begin(&svg);
        if (saved) {
            toPainter(&painter, width(), height());
            saved = painter.end();
        }
        saved = saved && QFileInfo(path).size() > 0;
    } else if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        saved = savePng(path);
    } else {
        error = QStringLiteral("Cannot export to %1: the name must end in .png or .svg.").arg(path);
        return false;
    }
    if (!saved)
        error = QStringLiteral("Cannot write %1.").arg(path);
    return saved;
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    bool box = event->button() == Qt::RightButton || (event->modifiers() & Qt::ShiftModifier);
    setSelectionRectMode(box ? QCP::srmZoom : QCP::srmNone);
    if (box)
        axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    QCustomPlot::mousePressEvent(event);
}

void PlotView::wheelEvent(QWheelEvent *event)
{
    axisRect()->setRangeZoom(event->modifiers() & Qt::ControlModifier ? Qt::Vertical : Qt::Horizontal);
    QCustomPlot::wheelEvent(event);
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    QCustomPlot::mouseMoveEvent(event);
    double index = std::floor(IndexOfX(xAxis->pixelToCoord(event->position().x())));
    QString text = QStringLiteral("index %1   time %2 s").arg(index, 0, 'f', 0).arg(index * m_clockUs * 1e-6, 0, 'g', 9);
    if (m_current >= 0 && m_current < int(m_waveforms.size())) {
        const Waveform &w = *m_waveforms[m_current];
        if (index >= 0 && index < w.count) {
            float v = w.samples[static_cast<int64_t>(index)];
            text += QStringLiteral("   value %1 %2   16-bit %3 %2")
                        .arg(v, 0, 'g', 9)
                        .arg(UnitOf(*m_range))
                        .arg(Produced(*m_range, Quantise(*m_range, v)), 0, 'g', 9);
        }
    }
    emit CursorRead(text);
}

void PlotView::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    Refill();
}
