// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot_view.h"

#include <QFileInfo>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "distinct_ticker.h"
#include "finite_extremes.h"
#include "pixel_columns.h"
#include "png_file.h"
#include "ranges.h"

namespace {

// The traces' colours, none the 16-bit trace's orange or the marks' red.
const QColor kColours[] = {QColor(31, 119, 180), QColor(44, 160, 44), QColor(148, 103, 189), QColor(140, 86, 75),
    QColor(23, 190, 207), QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34)};
const QColor kQuantised(255, 127, 14);
const QColor kOutside(214, 39, 40);
const QColor kCursors[] = {QColor(170, 0, 170), QColor(0, 128, 128)};
const QColor kCrosshair(120, 120, 120);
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
    TellTicksApart(xAxis);
    TellTicksApart(yAxis);
    // A trace in one call to the painter rather than one a segment.
    setPlottingHint(QCP::phFastPolylines, true);
    // One paint buffer for every layer: each further one is cleared and blended over the
    // rest, the whole plot's size, in every redraw. The zoom box drawn on the overlay then
    // redraws the plot beneath it, as a pan does.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    // The quantised trace and the marks are drawn over the waveforms.
    addLayer(QStringLiteral("marks"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_quantised = addGraph();
    m_quantised->setLayer(QStringLiteral("marks"));
    m_quantised->setPen(QPen(kQuantised, 1));
    m_quantised->setAdaptiveSampling(false);
    m_quantised->setName(tr("16-bit output"));
    m_outside = addGraph();
    m_outside->setLayer(QStringLiteral("marks"));
    m_outside->setLineStyle(QCPGraph::lsNone);
    // The mark drawn once, and copied to each place: a few hundred of them in a redraw of
    // clipped samples took a millisecond or more drawn one by one.
    QPixmap mark(7, 7);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kOutside, 1));
        painter.setBrush(kOutside);
        painter.drawEllipse(QPointF(3.5, 3.5), 2.5, 2.5);
    }
    QCPScatterStyle marks(mark);
    marks.setPen(QPen(kOutside));  // the colour the legend and the tests know it by
    m_outside->setScatterStyle(marks);
    m_outside->setAntialiasedScatters(false);
    m_outside->setName(tr("outside the range"));
    for (QCPItemStraightLine **line : {&m_low, &m_high}) {
        *line = new QCPItemStraightLine(this);
        (*line)->setPen(QPen(kOutside, 1, Qt::DashLine));
    }
    // The caption and the legend in rows of their own above the plot, so that they never hide the data.
    legend->setVisible(true);
    axisRect()->insetLayout()->take(legend);
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowSpacing(0);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setMargins(QMargins(0, 4, 0, 0));
    legend->setBorderPen(Qt::NoPen);
    m_caption = new QCPTextElement(this, QString(), QFont(font().family(), font().pointSize()));
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, m_caption);
    plotLayout()->setRowStretchFactor(0, 0.001);

    for (int i = 0; i < 2; ++i) {
        m_cursorLines[i] = new QCPItemStraightLine(this);
        m_cursorLines[i]->setPen(QPen(kCursors[i], 1, Qt::DashLine));
        m_cursorLabels[i] = new QCPItemText(this);
        m_cursorLabels[i]->setText(i ? QStringLiteral("B") : QStringLiteral("A"));
        m_cursorLabels[i]->setColor(kCursors[i]);
        m_cursorLabels[i]->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_cursorLabels[i]->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        m_cursorLabels[i]->setClipToAxisRect(true);
        m_cursorLines[i]->setVisible(false);
        m_cursorLabels[i]->setVisible(false);
    }
    for (QCPItemStraightLine **line : {&m_crossX, &m_crossY}) {
        *line = new QCPItemStraightLine(this);
        (*line)->setPen(QPen(kCrosshair, 1, Qt::DotLine));
        (*line)->setVisible(false);
    }
    setFocusPolicy(Qt::StrongFocus);  // for the keys

    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        Refill();
        emit ViewChanged();
    });
    // And again once the layout is known, just before every drawing (the window's, a grab's
    // and an export's at another size): the columns are the pixels of the plot as drawn.
    connect(this, &QCustomPlot::afterLayout, this, [this] { Refill(); });
    // The value axis too: where the 16-bit trace departs visibly depends on its scale.
    connect(yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] { Refill(); });
    UpdateAxes();
}

void PlotView::SetWaveforms(const std::vector<const Waveform *> &waveforms, int current)
{
    ++m_generation;
    for (QCPGraph *g : m_graphs)
        removeGraph(g);
    m_graphs.clear();
    // The legend names the waveforms first, then the marks that the fill adds back after them.
    m_quantised->removeFromLegend();
    m_outside->removeFromLegend();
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
        g->setName(waveforms[i]->name);
        m_graphs.push_back(g);
    }
    UpdateAxes();
    Refill();
    emit ViewChanged();
}

void PlotView::SetRange(const Range &range)
{
    m_range = &range;
    UpdateAxes();
    Refill();
    Redraw();
}

void PlotView::SetClockUs(double clockUs)
{
    MapX(clockUs, m_time);
    emit ViewChanged();
}

void PlotView::SetTimeAxis(bool time)
{
    MapX(m_clockUs, time);
}

void PlotView::MapX(double clockUs, bool time)
{
    ++m_generation;
    double index0 = IndexOfX(xAxis->range().lower), index1 = IndexOfX(xAxis->range().upper);
    m_clockUs = clockUs;
    m_time = time;
    UpdateAxes();
    xAxis->setRange(XOfIndex(index0), XOfIndex(index1));
    for (int i = 0; i < 2; ++i)
        SetCursor(i, m_cursors[i]);  // the same samples at their new times
    Refill();
    Redraw();
}

void PlotView::SetQuantisedShown(bool shown)
{
    m_quantised->setVisible(shown);
    Refill();
    Redraw();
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
    xAxis->setLabel(m_time ? tr("time (%1)").arg(QString::fromUtf8(unit)) : tr("sample index"));
    yAxis->setLabel(tr("value (%1)").arg(UnitOf(*m_range)));
    m_low->point1->setCoords(0, m_range->low);
    m_low->point2->setCoords(1, m_range->low);
    m_high->point1->setCoords(0, m_range->high);
    m_high->point2->setCoords(1, m_range->high);
}

void PlotView::ResetView()
{
    int32_t longest = 0;
    // In double: the span of two floats near their limits is beyond a float.
    double low = HUGE_VAL, high = -HUGE_VAL;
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
    Redraw();
}

void PlotView::Redraw()
{
    // Laid out all the same: the fill follows the layout, and which items the legend shows
    // and in what order follows the fills, so that the export draws the legend of the same
    // history.
    if (m_exportOnly)
        updateLayout();
    else
        replot();
}

void PlotView::Refill()
{
    // A redraw after a change of view comes here twice, from the change and from the layout
    // before drawing: the second time there is nothing new to fill.
    FillKey key{xAxis->range(), yAxis->range(), axisRect()->rect(), m_range, m_quantised->visible(), m_generation};
    if (key == m_filled)
        return;
    m_filled = key;
    bool current = m_current >= 0 && m_current < int(m_waveforms.size());
    // The current waveform last, so that its 16-bit trace takes up its pixel columns.
    m_columnsOf = nullptr;
    for (size_t i = 0; i < m_waveforms.size(); ++i)
        if (int(i) != m_current)
            FillGraph(m_graphs[i], *m_waveforms[i], false);
    if (current)
        FillGraph(m_graphs[m_current], *m_waveforms[m_current], false);
    if (current && m_quantised->visible())
        FillGraph(m_quantised, *m_waveforms[m_current], true);
    else
        m_quantised->data()->clear();
    ShowInLegend(m_quantised, current && m_quantised->visible() && m_drawn);
    if (current)
        FillOutsideMarks(*m_waveforms[m_current]);
    else
        m_outside->data()->clear();
    ShowInLegend(m_outside, !m_outside->data()->isEmpty());
}

// The legend names only what is drawn.
void PlotView::ShowInLegend(QCPAbstractPlottable *plottable, bool shown)
{
    if (shown && !legend->hasItemWithPlottable(plottable))
        plottable->addToLegend();
    else if (!shown)
        plottable->removeFromLegend();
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
        // A point where the last one is draws nothing more.
        if (!m_keys.isEmpty() && m_keys.back() == x && m_values.back() == v)
            return;
        m_keys.append(x);
        m_values.append(Drawable(v));
    };
    // The plot's area once: each call of axisRect() walks the plot's whole layout.
    QCPAxisRect *area = axisRect();
    int columns = std::max(1, area->width()), left = area->left();
    int64_t begin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(IndexOfX(xAxis->range().lower))));
    int64_t end = std::min<int64_t>(w.count, static_cast<int64_t>(std::ceil(IndexOfX(xAxis->range().upper))) + 1);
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
        double firstIndex = IndexOfX(range.lower);
        double perPixel = IndexOfX(range.lower + range.size() / columns) - firstIndex;
        if (!quantised || m_columnsOf != &w)
            FillPixelColumns(w, columns, firstIndex, perPixel, m_pixelColumns);
        m_columnsOf = &w;
        const std::vector<PixelColumn> &all = m_pixelColumns;
        for (size_t k = 0; k < all.size(); ++k) {
            const PixelColumn &c = all[k];
            // A quarter into the pixel: the painter takes it to this pixel whether it rounds
            // coordinates or cuts them, and whatever the error of the axis's arithmetic.
            double x = xAxis->pixelToCoord(left + c.pixel + 0.25);
            float in = k > 0 && all[k - 1].pixel + 1 == c.pixel ? all[k - 1].join : c.extremes.min;
            float out = k + 1 < all.size() && all[k + 1].pixel == c.pixel + 1 ? c.join : c.extremes.max;
            bool last = k + 1 == all.size() || all[k + 1].pixel != c.pixel + 1;
            // The painter leaves out a line's last pixel: the last column of a run ends with a
            // line into the next pixel, which is then left out.
            double beyond = xAxis->pixelToCoord(left + c.pixel + 1.25);
            // Up then down when it is left lower than it is entered, else down then up.
            float firstTurn = in >= out ? c.extremes.max : c.extremes.min;
            float secondTurn = in >= out ? c.extremes.min : c.extremes.max;
            if (!quantised) {
                for (float v : {in, firstTurn, secondTurn, out})
                    put(x, v);
                if (last)
                    put(beyond, out);
            } else if (departs(c.extremes.min) || departs(c.extremes.max)) {
                for (float v : {in, firstTurn, secondTurn, out})
                    put(x, output(v));
                if (last)
                    put(beyond, output(out));
            } else {
                put(x, NAN);
            }
            // Columns of no sample (lost, or all infinite) are a break, not a line drawn across them.
            if (last && k + 1 < all.size())
                put(beyond, NAN);
        }
    }
    m_drawn = std::any_of(m_values.cbegin(), m_values.cend(), [](double v) { return !std::isnan(v); });
    graph->setData(m_keys, m_values, true);
}

void PlotView::FillOutsideMarks(const Waveform &w)
{
    int columns = std::max(1, axisRect()->width());
    int64_t begin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(IndexOfX(xAxis->range().lower))));
    int64_t end = std::min<int64_t>(w.count, static_cast<int64_t>(std::ceil(IndexOfX(xAxis->range().upper))) + 1);
    m_keys.clear();
    m_values.clear();
    if (begin < end) {
        // A mark for every few pixels at most: a mark is wider than a column, and drawing one
        // for each column would take longer than the rest of the plot.
        // Infinities are marked at the plot's edge, the whole mark inside it.
        const int halfMark = kMarkPixels / 2;
        double topEdge = yAxis->pixelToCoord(axisRect()->top() + halfMark + 1);
        double bottomEdge = yAxis->pixelToCoord(axisRect()->bottom() - halfMark - 1);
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
    QString title = m_title.isEmpty() ? QStringLiteral("tandrel-view") : m_title;
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size());
        svg.setViewBox(rect());
        svg.setResolution(96);  // so that its size in millimetres is the plot's in CSS pixels
        svg.setTitle(title);
        svg.setDescription(m_description);
        QCPPainter painter;
        saved = painter.begin(&svg);
        if (saved) {
            toPainter(&painter, width(), height());
            saved = painter.end();
        }
        saved = saved && QFileInfo(path).size() > 0;
    } else if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        // The PNG's own text fields, for a picture found apart from its files.
        saved = WritePngFile(toPixmap(width(), height()).toImage(), path,
            {{QStringLiteral("Description"), m_description},
                {QStringLiteral("Software"), QStringLiteral("tandrel-view")}, {QStringLiteral("Title"), title}});
    } else {
        error = tr("Cannot export to %1: the name must end in .png or .svg.").arg(path);
        return false;
    }
    if (!saved)
        error = tr("Cannot write %1.").arg(path);
    return saved;
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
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
    m_pointer = event->position();
    ReadUnder(m_pointer);
}

// The sample index at a pixel position on the x axis, whole.
double PlotView::IndexAtPixel(double x) const
{
    return std::floor(IndexOfX(xAxis->pixelToCoord(x)));
}

// Reads the trace nearest the pointer in its pixel column, of whichever
// waveform (the current one where two are as near), and puts the crosshair
// on it.
void PlotView::ReadUnder(QPointF at)
{
    double index = IndexAtPixel(at.x());
    QString text = tr("index %1   time %2 s").arg(index, 0, 'f', 0).arg(index * m_clockUs * 1e-6, 0, 'g', 9);
    int left = axisRect()->left(), pixel = int(std::floor(at.x()));
    int64_t from = int64_t(std::ceil(IndexOfX(xAxis->pixelToCoord(pixel))));
    int64_t to = int64_t(std::ceil(IndexOfX(xAxis->pixelToCoord(pixel + 1))));
    if (to <= from)  // zoomed in: the sample held across this pixel
        from = int64_t(index), to = from + 1;
    int nearest = -1;
    double best = HUGE_VAL;
    for (size_t k = 0; k < m_waveforms.size() && pixel >= left; ++k) {
        const Waveform &w = *m_waveforms[k];
        if (index < 0 || index >= w.count)
            continue;
        Extremes e = FiniteExtremesOf(w, from, std::max(to, from + 1)).extremes;
        if (e.Empty())
            continue;
        double top = yAxis->coordToPixel(e.max), bottom = yAxis->coordToPixel(e.min);
        double distance = at.y() < top ? top - at.y() : at.y() > bottom ? at.y() - bottom : 0;
        if (distance < best || (distance == best && int(k) == m_current)) {
            best = distance;
            nearest = int(k);
        }
    }
    m_crossX->setVisible(axisRect()->rect().contains(at.toPoint()));
    m_crossX->point1->setCoords(xAxis->pixelToCoord(at.x()), 0);
    m_crossX->point2->setCoords(xAxis->pixelToCoord(at.x()), 1);
    m_crossY->setVisible(false);
    if (nearest >= 0) {
        const Waveform &w = *m_waveforms[nearest];
        float v = w.samples[static_cast<int64_t>(index)];
        text += tr("   value %1 %2   16-bit %3 %2   in %4")
                    .arg(v, 0, 'g', 9)
                    .arg(Unit())
                    .arg(Produced(*m_range, Quantise(*m_range, v)), 0, 'g', 9)
                    .arg(w.name);
        if (std::isfinite(v)) {
            m_crossY->point1->setCoords(0, v);
            m_crossY->point2->setCoords(1, v);
            m_crossY->setVisible(m_crossX->visible());
        }
    }
    replot(rpQueuedReplot);
    emit CursorRead(text);
}

void PlotView::leaveEvent(QEvent *event)
{
    QCustomPlot::leaveEvent(event);
    m_pointer = {-1, -1};
    m_crossX->setVisible(false);
    m_crossY->setVisible(false);
    replot(rpQueuedReplot);
}

void PlotView::mouseReleaseEvent(QMouseEvent *event)
{
    QPointF at = event->position();
    bool click = (at - m_pressAt).manhattanLength() < 4 && event->button() == Qt::LeftButton &&
        !(event->modifiers() & Qt::ShiftModifier) && axisRect()->rect().contains(at.toPoint());
    QCustomPlot::mouseReleaseEvent(event);
    if (click) {
        SetCursor(event->modifiers() & Qt::ControlModifier ? 1 : 0, IndexAtPixel(at.x()));
        replot();
    }
}

void PlotView::keyPressEvent(QKeyEvent *event)
{
    QCPRange x = xAxis->range(), y = yAxis->range();
    QRect area = axisRect()->rect();
    // The pointer where it is over the plot, else the middle of the view.
    double at = area.contains(m_pointer.toPoint()) ? m_pointer.x() : area.center().x();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: xAxis->scaleRange(0.5, xAxis->pixelToCoord(at)); break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: xAxis->scaleRange(2, xAxis->pixelToCoord(at)); break;
    case Qt::Key_Left: xAxis->moveRange(-x.size() / 10); break;
    case Qt::Key_Right: xAxis->moveRange(x.size() / 10); break;
    case Qt::Key_Up: yAxis->moveRange(y.size() / 10); break;
    case Qt::Key_Down: yAxis->moveRange(-y.size() / 10); break;
    case Qt::Key_A:
    case Qt::Key_B: SetCursor(event->key() == Qt::Key_B ? 1 : 0, IndexAtPixel(at)); break;
    case Qt::Key_Delete:
        SetCursor(0, NAN);
        SetCursor(1, NAN);
        break;
    default: QCustomPlot::keyPressEvent(event); return;
    }
    replot();
}

void PlotView::SetCursor(int which, double index)
{
    m_cursors[which] = index;
    bool shown = !std::isnan(index);
    m_cursorLines[which]->setVisible(shown);
    m_cursorLabels[which]->setVisible(shown);
    if (shown) {
        m_cursorLines[which]->point1->setCoords(XOfIndex(index), 0);
        m_cursorLines[which]->point2->setCoords(XOfIndex(index), 1);
        m_cursorLabels[which]->position->setCoords(XOfIndex(index), 0);
    }
    emit CursorsChanged();
}

void PlotView::SetCaption(const QString &title, const QString &description)
{
    m_title = title;
    m_description = description;
    m_caption->setText(title.isEmpty() ? QString() : title + QStringLiteral("   ") + description);
    if (!m_exportOnly)
        replot(rpQueuedReplot);  // whatever changed it, with the mouse, the keyboard or the program
}

const Waveform *PlotView::CurrentWaveform() const
{
    return m_current >= 0 && m_current < int(m_waveforms.size()) ? m_waveforms[m_current] : nullptr;
}

void PlotView::VisibleSamples(int64_t &begin, int64_t &end) const
{
    const Waveform *w = CurrentWaveform();
    int64_t count = w ? w->count : 0;
    begin = std::clamp<int64_t>(int64_t(std::ceil(IndexOfX(xAxis->range().lower))), 0, count);
    end = std::clamp<int64_t>(int64_t(std::floor(IndexOfX(xAxis->range().upper))) + 1, begin, count);
}

QString PlotView::Unit() const
{
    return QString::fromLatin1(UnitOf(*m_range));
}

void PlotView::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    Refill();
}
