// SPDX-License-Identifier: GPL-3.0-or-later
#include "follow_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "distinct_ticker.h"
#include "plot_beside_panel.h"
#include "waveform.h"

namespace {

// At most this many samples are kept, however long the window: 48 MiB.
constexpr size_t kMaxKept = size_t(2) << 20;
// The share of a sweep before its trigger, as a scope's trigger point left of the middle.
constexpr double kBeforeTrigger = 0.1;
// A capture that has gained nothing for this long, or for three of its samples' periods, has stopped.
constexpr double kStoppedAfterMs = 1000;
// Ten minutes, the limit of both the spin box and the automatic window.
constexpr int kMaxWindowMs = 600000;

// The smallest of 1, 2 and 5 times a power of ten that is at least ms, as a scope's time base steps.
double NiceWindowMs(double ms)
{
    // For 30 ms the decade is 10 and the steps 10, 20 and 50 are tried, giving 50. The small
    // tolerance keeps a value that rounding left just above 200 at 200 instead of sending it to
    // 500.
    double decade = std::pow(10.0, std::floor(std::log10(ms)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * decade >= ms * (1 - 1e-9))
            return std::clamp(step * decade, 1.0, double(kMaxWindowMs));
    // Reached when no step compares as large enough, as with NaN, which fails every comparison.
    return kMaxWindowMs;
}

// Whether samples were lost between two samples of a channel, one after the
// other in the capture: then its scans are not one after the other.
bool LostBetween(const CaptureSample &a, const CaptureSample &b)
{
    return b.index > a.index + 1;
}

// The points that draw samples [begin, end) over [firstUs, firstUs + windowUs)
// on a time axis from originUs, in ms: every sample as a step where they are
// fewer than the pixel columns, else each column's minimum and maximum. The
// trace breaks (a NaN point) where samples were lost, after the last sample
// before them has been held for its period.
template <class It>
QCPGraph::LineStyle Points(It begin, It end, double firstUs, double windowUs, double originUs, double periodUs,
    int columns, QVector<double> &keys, QVector<double> &values)
{
    auto ms = [originUs](double us) { return (us - originUs) / 1000.0; };
    if (end - begin <= columns) {
        for (auto it = begin; it != end; ++it) {
            if (it != begin && LostBetween(*(it - 1), *it)) {
                keys << ms((it - 1)->dueUs + periodUs) << ms((it - 1)->dueUs + periodUs);
                values << (it - 1)->value << NAN;
            }
            keys << ms(it->dueUs);
            values << it->value;
        }
        return QCPGraph::lsStepLeft;
    }
    double columnUs = windowUs / columns;
    auto columnOf = [&](const CaptureSample &s) {
        return static_cast<int>(std::floor((s.dueUs - firstUs) / columnUs));
    };
    for (auto it = begin; it != end;) {
        int column = columnOf(*it);
        double lo = it->value, hi = it->value;
        auto last = it;
        for (++it; it != end && columnOf(*it) == column && !LostBetween(*last, *it); last = it, ++it) {
            lo = std::min(lo, it->value);
            hi = std::max(hi, it->value);
        }
        double x = ms(firstUs + column * columnUs);
        keys << x << x;
        values << lo << hi;
        if (it != end && LostBetween(*last, *it)) {
            keys << x;
            values << NAN;
        }
    }
    return QCPGraph::lsLine;
}

// A colour for each channel's trace; the trigger's marks are red.
QColor ChannelColor(size_t channel)
{
    // Nine colours, so channel 9 has the colour of channel 0 again.
    static const QColor kColors[] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {148, 103, 189}, {140, 86, 75},
        {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};
    return kColors[channel % std::size(kColors)];
}

// Each channel's samples of [begin, end), in order.
template <class It>
std::vector<std::vector<CaptureSample>> ByChannel(It begin, It end, size_t channels)
{
    // The index is the channel, and a channel without samples keeps an empty list, so callers can
    // pair the lists with graphs by number. Samples of channels at or past the count are left out.
    std::vector<std::vector<CaptureSample>> split(channels);
    for (auto it = begin; it != end; ++it)
        if (it->channel < channels)
            split[it->channel].push_back(*it);
    return split;
}

// The first sample whose value holds at time t: the last due at or before it, else the first.
template <class It>
It HeldAt(It begin, It end, double t)
{
    // Needs samples sorted by due time. With samples due at 0, 10 and 20, t = 15 gives the one at
    // 10 and t = -5 the one at 0; an empty range gives its end.
    auto after = std::upper_bound(begin, end, t, [](double time, const CaptureSample &s) { return time < s.dueUs; });
    return after == begin ? begin : after - 1;
}

}  // namespace

FollowWindow::FollowWindow(const QString &capture, QWidget *parent)
    : QMainWindow(parent), m_follower(std::make_unique<CaptureFollower>(capture))
{
    setWindowTitle(tr("Tandrel live view: %1").arg(QFileInfo(capture).fileName()));
    resize(1200, 600);

    m_plot = new QCustomPlot;
    m_plot->addGraph();
    m_plot->graph(0)->setPen(QPen(ChannelColor(0), 1));
    m_plot->graph(0)->setAntialiased(false);
    m_plot->legend->setVisible(false);  // shown for several channels
    TellTicksApart(m_plot->xAxis);      // hours into an output, a few ms shown
    TellTicksApart(m_plot->yAxis);
    m_plot->yAxis->setLabel(tr("value (V or mA)"));
    QPen marker(QColor(214, 39, 40), 1, Qt::DashLine);
    m_levelLine = new QCPItemStraightLine(m_plot);
    m_triggerLine = new QCPItemStraightLine(m_plot);
    for (QCPItemStraightLine *line : {m_levelLine, m_triggerLine}) {
        line->setPen(marker);
        line->setAntialiased(false);
    }

    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    auto *form = new QFormLayout;
    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("state"));  // for tests, which read what it shows
    m_state->setWordWrap(true);
    QFont bold = m_state->font();
    bold.setBold(true);
    m_state->setFont(bold);
    m_traceState = new QLabel;
    m_traceState->setObjectName(QStringLiteral("trace"));  // for tests, which read what it shows
    m_traceState->setWordWrap(true);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));  // for tests, which read what it shows
    m_status->setWordWrap(true);
    m_samples = new QLabel;
    m_passes = new QLabel;
    m_passes->setObjectName(QStringLiteral("passes"));  // for tests, which read what it shows
    m_passes->setWordWrap(true);
    m_value = new QLabel;
    m_lost = new QLabel;
    m_lost->setObjectName(QStringLiteral("lost"));  // for tests, which read what it shows
    m_lost->setWordWrap(true);
    m_windowMs = new QSpinBox;
    m_windowMs->setRange(0, kMaxWindowMs);
    m_windowMs->setSpecialValueText(tr("auto"));
    m_windowMs->setSuffix(tr(" ms"));
    m_passLength = new QSpinBox;
    m_passLength->setRange(0, INT32_MAX);
    m_passLength->setSpecialValueText(tr("not known"));
    m_mode = new QComboBox;
    m_mode->addItems({tr("roll"), tr("triggered")});
    m_edge = new QComboBox;
    m_edge->addItems({tr("rising edge"), tr("falling edge")});
    m_source = new QComboBox;
    m_source->addItem(tr("channel %1").arg(0));
    m_level = new QDoubleSpinBox;
    m_level->setRange(-100, 100);
    m_level->setDecimals(3);
    m_level->setSingleStep(0.1);
    m_pause = new QPushButton(tr("Pause"));
    m_pause->setCheckable(true);
    form->addRow(tr("capture:"), m_state);
    form->addRow(tr("file:"), m_status);
    form->addRow(tr("samples:"), m_samples);
    form->addRow(tr("repeat count:"), m_passes);
    form->addRow(tr("latest value:"), m_value);
    form->addRow(tr("not captured:"), m_lost);
    form->addRow(tr("shown:"), m_windowMs);
    form->addRow(tr("samples a pass:"), m_passLength);
    form->addRow(tr("mode:"), m_mode);
    form->addRow(tr("trigger:"), m_edge);
    form->addRow(tr("trigger level:"), m_level);
    form->addRow(tr("trigger source:"), m_source);
    form->addRow(tr("trace:"), m_traceState);
    layout->addLayout(form);
    layout->addWidget(m_pause);
    layout->addStretch();

    setCentralWidget(PlotBesidePanel(m_plot, panel));

    connect(m_windowMs, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
        UpdateWindow();
        Redraw();
    });
    connect(m_passLength, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
        ShowCounts();
        UpdateWindow();
        Redraw();
    });
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        ShowState();
        Redraw();
    });
    auto retrigger = [this] {
        ResetTrigger();
        ShowState();
        Redraw();
    };
    connect(m_edge, qOverload<int>(&QComboBox::currentIndexChanged), this, retrigger);
    connect(m_level, qOverload<double>(&QDoubleSpinBox::valueChanged), this, retrigger);
    connect(m_source, qOverload<int>(&QComboBox::currentIndexChanged), this, retrigger);
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        m_pause->setText(paused ? tr("Resume") : tr("Pause"));
        ShowState();
        Redraw();
    });
    ResetTrigger();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &FollowWindow::Tick);
    m_timer->start(100);
    Tick();
}

FollowWindow::~FollowWindow() = default;

void FollowWindow::SetPassLength(int samples)
{
    m_passLength->setValue(samples);
}

void FollowWindow::SetPassOf(const Waveform &file)
{
    SetPassLength(static_cast<int>(std::min<int64_t>(INT32_MAX, int64_t(file.count) * file.channels)));
}

void FollowWindow::SetWindowMs(int ms)
{
    m_windowMs->setValue(ms);
}

void FollowWindow::SetTriggered(bool on)
{
    m_mode->setCurrentIndex(on ? 1 : 0);
}

void FollowWindow::SetTrigger(EdgeTrigger::Edge edge, double level)
{
    // Keeps the edge's own signal from replaying the trace with the new edge and the old level.
    // The ResetTrigger below applies both, even when neither control changed.
    const QSignalBlocker quiet(m_edge);
    m_edge->setCurrentIndex(edge == EdgeTrigger::Edge::Rising ? 0 : 1);
    m_level->setValue(level);  // a level already set does not signal
    ResetTrigger();
    ShowState();
    Redraw();
}

void FollowWindow::SetTriggerSource(int channel)
{
    // The channel has to be in the list already, which holds those of the current run as
    // ShowChannels last saw them.
    m_source->setCurrentIndex(channel);
}

void FollowWindow::SetPaused(bool paused)
{
    m_pause->setChecked(paused);
}

bool FollowWindow::Paused() const
{
    return m_pause->isChecked();
}

bool FollowWindow::Triggered() const
{
    return m_mode->currentIndex() == 1;
}

// The order counts: Take finds the period and the channel count that UpdateWindow needs for the
// automatic window, and a changed window resets the trigger before ShowState and Redraw look at
// it. Reading goes on while paused; only the drawing stops.
void FollowWindow::Tick()
{
    m_read.clear();
    CaptureFollower::Poll poll = m_follower->Read(m_read);
    QString name = m_follower->Path();
    if (poll == CaptureFollower::Poll::Waiting) {
        m_status->setText(tr("waiting for %1").arg(name));
    } else {
        if (poll == CaptureFollower::Poll::Restarted) {
            // With m_runs at zero, the next sample in Take opens run 1 and restarts the trigger
            // there.
            m_trace.clear();
            m_runSamples = 0;
            m_runs = 0;
            m_status->setText(tr("%1 (started again: it was emptied or replaced)").arg(name));
        } else if (m_status->text().isEmpty() || m_status->text() == tr("waiting for %1").arg(name)) {
            // Replaces only an empty or waiting text, so the note that the capture started again
            // stays up through later ticks.
            m_status->setText(name);
        }
        Take(m_read);
    }
    UpdateWindow();
    ShowState();
    Redraw();
    ShowCounts();
}

// Adds a batch to the trace and to the trigger, splitting it into runs on the way. m_trace holds
// samples of one run only, which keeps its due times usable for the searches in Redraw.
void FollowWindow::Take(const std::vector<CaptureSample> &samples)
{
    for (const CaptureSample &s : samples) {
        // The scan's index went back, or the same scan's channel: output started again.
        const CaptureSample *last = m_trace.empty() ? nullptr : &m_trace.back();
        // Within a run the index never falls, and within a scan the channel rises: index 5 channel
        // 1 may follow index 5 channel 0, but the reverse order starts a new run.
        if (m_runs == 0 || !last || s.index < last->index || (s.index == last->index && s.channel <= last->channel)) {
            m_trace.clear();
            m_trigger.Restart();
            m_channels = 1;
            ++m_runs;
        } else if (s.index > last->index && s.dueUs > last->dueUs) {
            // Dividing by the index step allows for gaps: index 10 due at 1000 us followed by
            // index 12 at 1200 us gives 100 us. Samples of the same scan never get here, so the
            // divisor is not zero.
            m_periodUs = (s.dueUs - last->dueUs) / double(s.index - last->index);
        }
        // Grows as the first scan comes in, since nothing states the number of channels
        // beforehand.
        m_channels = std::max<size_t>(m_channels, s.channel + 1);
        m_trace.push_back(s);
        m_trigger.Take(s);
        // Taken from the index, not tallied, so indices skipped in the capture count as well.
        m_runSamples = s.index + 1;
    }
    ShowChannels();
    if (m_trace.empty())
        return;
    // Keep the scan whose values hold at the window's start.
    double from = m_trace.back().dueUs - m_windowUs;
    // Two channels with scans due at 0, 10 and 20 and from at 10 lose both samples of the first
    // scan. The second stays, as its values hold from the window's start.
    while (m_trace.size() > kMaxKept || (m_trace.size() > m_channels && m_trace[m_channels].dueUs <= from))
        m_trace.pop_front();
}

// A trace, a legend entry and a trigger source for each channel of the run.
void FollowWindow::ShowChannels()
{
    // The plot's graph count serves as the record of the last channel count, so ticks that change
    // nothing leave the legend and the source list alone.
    auto count = static_cast<int>(m_channels);
    if (m_plot->graphCount() == count)
        return;
    // Removed from the end, because a graph's index is its channel.
    while (m_plot->graphCount() > count)
        m_plot->removeGraph(m_plot->graphCount() - 1);
    while (m_plot->graphCount() < count) {
        QCPGraph *graph = m_plot->addGraph();
        graph->setPen(QPen(ChannelColor(m_plot->graphCount() - 1), 1));
        graph->setAntialiased(false);
    }
    for (int c = 0; c < count; ++c)
        m_plot->graph(c)->setName(tr("channel %1").arg(c));
    // The legend above the plot, in a row of its own, so that it hides no trace.
    QCPLayoutGrid *layout = m_plot->plotLayout();
    // The legend sits either in the plot's own grid or inset in the axis rectangle; its current
    // layout tells which, so it is moved only when it has to be.
    bool shown = m_plot->legend->layout() == layout;
    if (count > 1 && !shown) {
        layout->insertRow(0);
        layout->addElement(0, 0, m_plot->legend);
        m_plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
        m_plot->legend->setBorderPen(Qt::NoPen);
        // The factor must be above zero; a tiny one leaves nearly all the height to the plot.
        layout->setRowStretchFactor(0, 0.001);
    } else if (count == 1 && shown) {
        // take releases the legend without deleting it, and simplify removes the row left empty,
        // so that rows do not pile up when the channel count changes back and forth.
        layout->take(m_plot->legend);
        layout->simplify();
        m_plot->axisRect()->insetLayout()->addElement(m_plot->legend, Qt::AlignRight | Qt::AlignTop);
    }
    m_plot->legend->setVisible(count > 1);
    // Clearing and refilling the list would otherwise signal index changes, each of which resets
    // the trigger and loses the sweep shown.
    const QSignalBlocker quiet(m_source);
    int source = m_source->currentIndex();
    m_source->clear();
    for (int c = 0; c < count; ++c)
        m_source->addItem(tr("channel %1").arg(c));
    m_source->setCurrentIndex(source < count ? source : 0);
    // Only a source that no longer exists needs a reset, made by hand because the signals are
    // blocked.
    if (source >= count)
        ResetTrigger();
}

// A length of zero asks for four passes, or 1000 scans when the pass is unknown. With 1000 samples
// a pass, two channels and a period of 100 us, that is 2000 scans or 200 ms. Until two scans have
// given a period, it is one second.
void FollowWindow::UpdateWindow()
{
    double ms = m_windowMs->value();
    if (ms == 0) {
        ms = 1000;
        if (m_periodUs > 0) {
            double scans = m_passLength->value() > 0 ? 4.0 * m_passLength->value() / double(m_channels) : 1000;
            ms = NiceWindowMs(std::max(1.0, scans) * m_periodUs / 1000);
        }
        QString text = tr("auto (%1 ms)").arg(QString::number(ms, 'g', 6));
        if (m_windowMs->specialValueText() != text)
            m_windowMs->setSpecialValueText(text);
    }
    // Acts on a change only: this runs at each tick, and a reset forgets the sweep. The new length
    // is stored first because ResetTrigger reads it.
    if (ms * 1000 != m_windowUs) {
        m_windowUs = ms * 1000;
        ResetTrigger();
    }
}

// New trigger settings, or a new window: the samples kept are looked at
// again, so that a sweep among them shows at once.
void FollowWindow::ResetTrigger()
{
    auto edge = m_edge->currentIndex() == 0 ? EdgeTrigger::Edge::Rising : EdgeTrigger::Edge::Falling;
    // A 200 ms window gives 20 ms before the trigger and 180 ms after it. A list with nothing
    // selected has index -1, which counts as channel 0.
    m_trigger.Set(edge, m_level->value(), m_windowUs * kBeforeTrigger, m_windowUs * (1 - kBeforeTrigger),
        static_cast<uint32_t>(std::max(0, m_source->currentIndex())));
    // Only what m_trace still holds can give a sweep again; an older one is gone after the Set
    // above.
    for (const CaptureSample &s : m_trace)
        m_trigger.Take(s);
}

// At most two points a pixel column, as in the file view. A paused trace stays as it was.
void FollowWindow::Redraw()
{
    if (Paused())
        return;
    int columns = std::max(1, m_plot->axisRect()->width());
    bool triggered = Triggered();
    double first, origin = 0, firstMs, lastMs;
    if (triggered) {
        double before = m_windowUs * kBeforeTrigger;
        origin = m_trigger.SweepTriggerUs();
        first = origin - before;
        firstMs = -before / 1000;
        lastMs = (m_windowUs - before) / 1000;
        m_plot->xAxis->setLabel(tr("time from the trigger (ms)"));
    } else {
        double last = m_trace.empty() ? m_windowUs : m_trace.back().dueUs;
        first = last - m_windowUs;
        firstMs = first / 1000;
        lastMs = last / 1000;
        m_plot->xAxis->setLabel(tr("time since the start of output (ms)"));
    }
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto draw = [&](int graph, auto begin, auto end) {
        QVector<double> keys, values;
        begin = HeldAt(begin, end, first);
        m_plot->graph(graph)->setLineStyle(
            Points(begin, end, first, m_windowUs, origin, m_periodUs, columns, keys, values));
        for (double v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        m_plot->graph(graph)->setData(keys, values, true);
    };
    auto drawEach = [&](const auto &samples) {
        if (m_channels == 1) {
            draw(0, samples.begin(), samples.end());
            return;
        }
        auto split = ByChannel(samples.begin(), samples.end(), m_channels);
        for (size_t c = 0; c < split.size(); ++c)
            draw(static_cast<int>(c), split[c].cbegin(), split[c].cend());
    };
    if (!triggered)
        drawEach(m_trace);
    else if (m_trigger.HasSweep())
        drawEach(m_trigger.Sweep());
    else
        drawEach(std::vector<CaptureSample>());
    m_plot->xAxis->setRange(firstMs, lastMs);

    double level = m_trigger.Level();
    m_levelLine->setVisible(triggered);
    m_triggerLine->setVisible(triggered);
    m_levelLine->point1->setCoords(0, level);
    m_levelLine->point2->setCoords(1, level);
    m_triggerLine->point1->setCoords(0, 0);
    m_triggerLine->point2->setCoords(0, 1);
    if (triggered) {
        lo = std::min(lo, level);
        hi = std::max(hi, level);
    }
    if (lo <= hi) {
        double margin = hi > lo ? (hi - lo) * 0.05 : 1;
        m_plot->yAxis->setRange(lo - margin, hi + margin);
    }
    m_plot->replot();
}

void FollowWindow::ShowState()
{
    QString state;
    if (m_follower->LastWritten().isNull()) {
        state = tr("waiting for the capture");
    } else {
        // Not below zero, should the last write lie ahead of the current clock.
        double idleMs = std::max<qint64>(0, m_follower->LastWritten().msecsTo(QDateTime::currentDateTime()));
        bool closed = m_follower->WriterClosed();
        // Slow captures get longer: a period of 2 s allows 6 s of silence, while a fast one is
        // given the full second. A closed capture counts as stopped at once.
        if (!closed && idleMs < std::max(kStoppedAfterMs, 3 * m_periodUs / 1000)) {
            state = tr("running");
        } else {
            QString why = closed ? tr("the capture was closed")
                                 : tr("no new samples for %1 s").arg(QString::number(idleMs / 1000, 'f', 0));
            QString written = m_follower->LastWritten().toString(QStringLiteral("HH:mm:ss"));
            if (m_trace.empty())
                state = tr("stopped (%1), with no samples, at %2").arg(why, written);
            else
                state = tr("stopped (%1): the last sample, due %2 ms after the start of output, came at %3")
                            .arg(why, QString::number(m_trace.back().dueUs / 1000, 'f', 3), written);
        }
    }
    m_state->setText(state);

    QString trace;
    if (Paused()) {
        trace = tr("paused: the capture is read on; Resume shows the latest");
    } else if (!Triggered()) {
        trace = tr("rolling");
    } else {
        // Named from m_trigger, so the text tells the settings the sweep was found with.
        QString edge = m_trigger.GetEdge() == EdgeTrigger::Edge::Rising ? tr("a rising edge") : tr("a falling edge");
        if (m_channels > 1)
            edge = tr("%1 of channel %2").arg(edge).arg(m_trigger.Source());
        QString level = QString::number(m_trigger.Level(), 'g', 6);
        if (m_trigger.HasSweep())
            trace = tr("triggered by %1 through %2, %3 ms after the start of output")
                        .arg(edge, level, QString::number(m_trigger.SweepTriggerUs() / 1000, 'f', 3));
        else
            trace = tr("waiting for %1 through %2").arg(edge, level);
    }
    m_traceState->setText(trace);
    m_edge->setEnabled(Triggered());
    m_level->setEnabled(Triggered());
    // With one channel there is nothing to choose between.
    m_source->setEnabled(Triggered() && m_channels > 1);
}

void FollowWindow::ShowCounts()
{
    m_samples->setText(m_runs ? tr("%1 in run %2").arg(m_runSamples).arg(m_runs) : tr("none yet"));
    m_passes->setText(PassText());
    if (m_trace.empty()) {
        m_value->setText(QStringLiteral("–"));
    } else if (m_channels == 1) {
        m_value->setText(QString::number(m_trace.back().value, 'g', 9));
    } else {
        // Each channel's latest, from the end of the trace back.
        std::vector<QString> latest(m_channels);
        // Counting the channels found ends the walk early, as a rule within the last scan or so,
        // instead of going through the whole trace. An empty string marks a channel not met yet.
        size_t found = 0;
        for (auto it = m_trace.rbegin(); it != m_trace.rend() && found < m_channels; ++it)
            if (it->channel < m_channels && latest[it->channel].isEmpty()) {
                latest[it->channel] = QString::number(it->value, 'g', 9);
                ++found;
            }
        // The first few channels, so that the panel stays in the window.
        constexpr size_t kListed = 8;
        QStringList lines;
        for (size_t c = 0; c < std::min(m_channels, kListed); ++c)
            lines << tr("%1: %2").arg(c).arg(latest[c].isEmpty() ? QStringLiteral("–") : latest[c]);
        // Twelve channels give eight lines and then this one with the total.
        if (m_channels > kListed)
            lines << tr("… (%1 channels)").arg(m_channels);
        m_value->setText(lines.join(QLatin1Char('\n')));
    }
    uint64_t lost = m_follower->LostSamples();
    m_lost->setText(lost ? tr("%1 samples (the capture could not keep up)").arg(lost) : tr("none"));
}

// Counts whole passes: 1000 samples over two channels are 500 scans, so 1250 scans into the run
// the answer is 2.
QString FollowWindow::PassText() const
{
    // A pass of the waveform is its samples over the channels, a scan each tick.
    uint64_t scans = static_cast<uint64_t>(std::max(0, m_passLength->value())) / m_channels;
    // Also the case when the pass length is below the channel count; returning here keeps the
    // division below from dividing by zero.
    if (scans == 0)
        return tr("not known: give the samples a pass");
    return QStringLiteral("%1").arg(m_runSamples / scans);
}
