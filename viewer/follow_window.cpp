// SPDX-License-Identifier: GPL-3.0-or-later
#include "follow_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {

// At most this many samples are kept, however long the window: 48 MiB.
constexpr size_t kMaxKept = size_t(2) << 20;
// The share of a sweep before its trigger, as a scope's trigger point left of the middle.
constexpr double kBeforeTrigger = 0.1;
// A capture that has gained nothing for this long, or for three of its samples' periods, has stopped.
constexpr double kStoppedAfterMs = 1000;
constexpr int kMaxWindowMs = 600000;

// The smallest of 1, 2 and 5 times a power of ten that is at least ms, as a scope's time base steps.
double NiceWindowMs(double ms)
{
    double decade = std::pow(10.0, std::floor(std::log10(ms)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * decade >= ms * (1 - 1e-9))
            return std::clamp(step * decade, 1.0, double(kMaxWindowMs));
    return kMaxWindowMs;
}

// The points that draw samples [begin, end) over [firstUs, firstUs + windowUs)
// on a time axis from originUs, in ms: every sample as a step where they are
// fewer than the pixel columns, else each column's minimum and maximum.
template <class It>
QCPGraph::LineStyle Points(It begin, It end, double firstUs, double windowUs, double originUs, int columns,
    QVector<double> &keys, QVector<double> &values)
{
    if (end - begin <= columns) {
        for (auto it = begin; it != end; ++it) {
            keys << (it->dueUs - originUs) / 1000.0;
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
        for (++it; it != end && columnOf(*it) == column; ++it) {
            lo = std::min(lo, it->value);
            hi = std::max(hi, it->value);
        }
        double x = (firstUs + column * columnUs - originUs) / 1000.0;
        keys << x << x;
        values << lo << hi;
    }
    return QCPGraph::lsLine;
}

// The first sample whose value holds at time t: the last due at or before it, else the first.
template <class It>
It HeldAt(It begin, It end, double t)
{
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
    m_plot->graph(0)->setPen(QPen(QColor(31, 119, 180), 1));
    m_plot->graph(0)->setAntialiased(false);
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
    m_state->setWordWrap(true);
    QFont bold = m_state->font();
    bold.setBold(true);
    m_state->setFont(bold);
    m_traceState = new QLabel;
    m_traceState->setWordWrap(true);
    m_status = new QLabel;
    m_status->setWordWrap(true);
    m_samples = new QLabel;
    m_passes = new QLabel;
    m_passes->setWordWrap(true);
    m_value = new QLabel;
    m_lost = new QLabel;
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
    form->addRow(tr("trace:"), m_traceState);
    layout->addLayout(form);
    layout->addWidget(m_pause);
    layout->addStretch();

    auto *split = new QSplitter;
    split->addWidget(m_plot);
    split->addWidget(panel);
    split->setStretchFactor(0, 1);
    split->setSizes({900, 300});
    setCentralWidget(split);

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
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        m_paused = paused;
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
    const QSignalBlocker quiet(m_edge);
    m_edge->setCurrentIndex(edge == EdgeTrigger::Edge::Rising ? 0 : 1);
    m_level->setValue(level);  // a level already set does not signal
    ResetTrigger();
    ShowState();
    Redraw();
}

void FollowWindow::SetPaused(bool paused)
{
    m_pause->setChecked(paused);
}

bool FollowWindow::Triggered() const
{
    return m_mode->currentIndex() == 1;
}

void FollowWindow::Tick()
{
    m_read.clear();
    CaptureFollower::Poll poll = m_follower->Read(m_read);
    QString name = m_follower->Path();
    if (poll == CaptureFollower::Poll::Waiting) {
        m_status->setText(tr("waiting for %1").arg(name));
    } else {
        if (poll == CaptureFollower::Poll::Restarted) {
            m_trace.clear();
            m_runSamples = 0;
            m_runs = 0;
            m_status->setText(tr("%1 (started again: it was emptied or replaced)").arg(name));
        } else if (m_status->text().isEmpty() || m_status->text() == tr("waiting for %1").arg(name)) {
            m_status->setText(name);
        }
        Take(m_read);
    }
    UpdateWindow();
    ShowState();
    Redraw();
    ShowCounts();
}

void FollowWindow::Take(const std::vector<CaptureSample> &samples)
{
    for (const CaptureSample &s : samples) {
        if (m_runs == 0 || s.index + 1 <= m_runSamples) {  // the index went back: output started again
            m_trace.clear();
            m_trigger.Restart();
            ++m_runs;
        } else if (!m_trace.empty() && s.index > m_trace.back().index && s.dueUs > m_trace.back().dueUs) {
            m_periodUs = (s.dueUs - m_trace.back().dueUs) / double(s.index - m_trace.back().index);
        }
        m_trace.push_back(s);
        m_trigger.Take(s);
        m_runSamples = s.index + 1;
    }
    if (m_trace.empty())
        return;
    // Keep the sample whose value holds at the window's start.
    double from = m_trace.back().dueUs - m_windowUs;
    while (m_trace.size() > kMaxKept || (m_trace.size() > 1 && m_trace[1].dueUs <= from))
        m_trace.pop_front();
}

void FollowWindow::UpdateWindow()
{
    double ms = m_windowMs->value();
    if (ms == 0) {
        ms = 1000;
        if (m_periodUs > 0) {
            double samples = m_passLength->value() > 0 ? 4.0 * m_passLength->value() : 1000;
            ms = NiceWindowMs(samples * m_periodUs / 1000);
        }
        QString text = tr("auto (%1 ms)").arg(QString::number(ms, 'g', 6));
        if (m_windowMs->specialValueText() != text)
            m_windowMs->setSpecialValueText(text);
    }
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
    m_trigger.Set(edge, m_level->value(), m_windowUs * kBeforeTrigger, m_windowUs * (1 - kBeforeTrigger));
    for (const CaptureSample &s : m_trace)
        m_trigger.Take(s);
}

// At most two points a pixel column, as in the file view. A paused trace stays as it was.
void FollowWindow::Redraw()
{
    if (m_paused)
        return;
    QVector<double> keys, values;
    int columns = std::max(1, m_plot->axisRect()->width());
    double firstMs, lastMs;
    bool triggered = Triggered();
    if (triggered) {
        double before = m_windowUs * kBeforeTrigger;
        firstMs = -before / 1000;
        lastMs = (m_windowUs - before) / 1000;
        if (m_trigger.HasSweep()) {
            const std::vector<CaptureSample> &sweep = m_trigger.Sweep();
            double at = m_trigger.SweepTriggerUs(), first = at - before;
            auto begin = HeldAt(sweep.begin(), sweep.end(), first);
            m_plot->graph(0)->setLineStyle(Points(begin, sweep.end(), first, m_windowUs, at, columns, keys, values));
        }
        m_plot->xAxis->setLabel(tr("time from the trigger (ms)"));
    } else {
        double last = m_trace.empty() ? m_windowUs : m_trace.back().dueUs;
        double first = last - m_windowUs;
        firstMs = first / 1000;
        lastMs = last / 1000;
        auto begin = HeldAt(m_trace.begin(), m_trace.end(), first);
        m_plot->graph(0)->setLineStyle(Points(begin, m_trace.end(), first, m_windowUs, 0, columns, keys, values));
        m_plot->xAxis->setLabel(tr("time since the start of output (ms)"));
    }
    m_plot->graph(0)->setData(keys, values, true);
    m_plot->xAxis->setRange(firstMs, lastMs);

    double level = m_trigger.Level();
    m_levelLine->setVisible(triggered);
    m_triggerLine->setVisible(triggered);
    m_levelLine->point1->setCoords(0, level);
    m_levelLine->point2->setCoords(1, level);
    m_triggerLine->point1->setCoords(0, 0);
    m_triggerLine->point2->setCoords(0, 1);
    if (!values.isEmpty() || triggered) {
        double lo = triggered ? level : values.front(), hi = lo;
        for (double v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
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
        double idleMs = std::max<qint64>(0, m_follower->LastWritten().msecsTo(QDateTime::currentDateTime()));
        bool closed = m_follower->WriterClosed();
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
    if (m_paused) {
        trace = tr("paused: the capture is read on; Resume shows the latest");
    } else if (!Triggered()) {
        trace = tr("rolling");
    } else {
        QString edge = m_trigger.GetEdge() == EdgeTrigger::Edge::Rising ? tr("a rising edge") : tr("a falling edge");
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
}

void FollowWindow::ShowCounts()
{
    m_samples->setText(m_runs ? tr("%1 in run %2").arg(m_runSamples).arg(m_runs) : tr("none yet"));
    m_passes->setText(PassText());
    m_value->setText(m_trace.empty() ? QStringLiteral("–") : QString::number(m_trace.back().value, 'g', 9));
    uint64_t lost = m_follower->LostSamples();
    m_lost->setText(lost ? tr("%1 samples (the capture could not keep up)").arg(lost) : tr("none"));
}

QString FollowWindow::StateText() const
{
    return m_state->text();
}

QString FollowWindow::TraceText() const
{
    return m_traceState->text();
}

QString FollowWindow::StatusText() const
{
    return m_status->text();
}

QString FollowWindow::LostText() const
{
    return m_lost->text();
}

QString FollowWindow::PassText() const
{
    int length = m_passLength->value();
    if (length <= 0)
        return tr("not known: give the samples a pass");
    return QStringLiteral("%1").arg(m_runSamples / static_cast<uint64_t>(length));
}
