// SPDX-License-Identifier: GPL-3.0-or-later
#include "follow_window.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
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

}  // namespace

FollowWindow::FollowWindow(const QString &capture, QWidget *parent)
    : QMainWindow(parent), m_follower(std::make_unique<CaptureFollower>(capture))
{
    setWindowTitle(QStringLiteral("Tandrel live view: %1").arg(QFileInfo(capture).fileName()));
    resize(1200, 600);

    m_plot = new QCustomPlot;
    m_plot->addGraph();
    m_plot->graph(0)->setPen(QPen(QColor(31, 119, 180), 1));
    m_plot->graph(0)->setAntialiased(false);
    m_plot->xAxis->setLabel(QStringLiteral("time since the start of output (ms)"));
    m_plot->yAxis->setLabel(QStringLiteral("value (V or mA)"));

    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    auto *form = new QFormLayout;
    m_status = new QLabel;
    m_status->setWordWrap(true);
    m_samples = new QLabel;
    m_passes = new QLabel;
    m_passes->setWordWrap(true);
    m_value = new QLabel;
    m_lost = new QLabel;
    m_lost->setWordWrap(true);
    m_windowMs = new QSpinBox;
    m_windowMs->setRange(1, 600000);
    m_windowMs->setValue(1000);
    m_windowMs->setSuffix(QStringLiteral(" ms"));
    m_passLength = new QSpinBox;
    m_passLength->setRange(0, INT32_MAX);
    m_passLength->setSpecialValueText(QStringLiteral("not known"));
    form->addRow(QStringLiteral("capture:"), m_status);
    form->addRow(QStringLiteral("samples:"), m_samples);
    form->addRow(QStringLiteral("repeat count:"), m_passes);
    form->addRow(QStringLiteral("latest value:"), m_value);
    form->addRow(QStringLiteral("not captured:"), m_lost);
    form->addRow(QStringLiteral("shown:"), m_windowMs);
    form->addRow(QStringLiteral("samples a pass:"), m_passLength);
    layout->addLayout(form);
    layout->addStretch();

    auto *split = new QSplitter;
    split->addWidget(m_plot);
    split->addWidget(panel);
    split->setStretchFactor(0, 1);
    split->setSizes({900, 300});
    setCentralWidget(split);

    connect(m_windowMs, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Redraw(); });
    connect(m_passLength, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ShowCounts(); });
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

void FollowWindow::Tick()
{
    m_read.clear();
    CaptureFollower::Poll poll = m_follower->Read(m_read);
    QString name = m_follower->Path();
    if (poll == CaptureFollower::Poll::Waiting) {
        m_status->setText(QStringLiteral("waiting for %1").arg(name));
    } else {
        if (poll == CaptureFollower::Poll::Restarted) {
            m_trace.clear();
            m_runSamples = 0;
            m_runs = 0;
            m_status->setText(QStringLiteral("%1 (started again: it was emptied or replaced)").arg(name));
        } else if (m_status->text().isEmpty() || m_status->text().startsWith(QStringLiteral("waiting"))) {
            m_status->setText(name);
        }
        Take(m_read);
    }
    Redraw();
    ShowCounts();
}

void FollowWindow::Take(const std::vector<CaptureSample> &samples)
{
    for (const CaptureSample &s : samples) {
        if (m_runs == 0 || s.index + 1 <= m_runSamples) {  // the index went back: output started again
            m_trace.clear();
            ++m_runs;
        }
        m_trace.push_back(s);
        m_runSamples = s.index + 1;
    }
    if (m_trace.empty())
        return;
    double from = m_trace.back().dueUs - m_windowMs->value() * 1000.0;
    while (m_trace.size() > kMaxKept || (m_trace.size() > 1 && m_trace.front().dueUs < from))
        m_trace.pop_front();
}

// At most two points a pixel column, as in the file view.
void FollowWindow::Redraw()
{
    QVector<double> keys, values;
    double windowUs = m_windowMs->value() * 1000.0;
    double last = m_trace.empty() ? windowUs : m_trace.back().dueUs;
    double first = last - windowUs;
    int columns = std::max(1, m_plot->axisRect()->width());
    auto begin = std::lower_bound(m_trace.begin(), m_trace.end(), first,
                                  [](const CaptureSample &s, double t) { return s.dueUs < t; });
    if (m_trace.end() - begin <= columns) {
        m_plot->graph(0)->setLineStyle(QCPGraph::lsStepLeft);
        for (auto it = begin; it != m_trace.end(); ++it) {
            keys << it->dueUs / 1000.0;
            values << it->value;
        }
    } else {
        m_plot->graph(0)->setLineStyle(QCPGraph::lsLine);
        double columnUs = windowUs / columns;
        for (auto it = begin; it != m_trace.end();) {
            int column = static_cast<int>((it->dueUs - first) / columnUs);
            double lo = it->value, hi = it->value;
            for (++it; it != m_trace.end() && static_cast<int>((it->dueUs - first) / columnUs) == column; ++it) {
                lo = std::min(lo, it->value);
                hi = std::max(hi, it->value);
            }
            double x = (first + column * columnUs) / 1000.0;
            keys << x << x;
            values << lo << hi;
        }
    }
    m_plot->graph(0)->setData(keys, values, true);
    m_plot->xAxis->setRange(first / 1000.0, last / 1000.0);
    if (!values.isEmpty()) {
        auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        double margin = *hi > *lo ? (*hi - *lo) * 0.05 : 1;
        m_plot->yAxis->setRange(*lo - margin, *hi + margin);
    }
    m_plot->replot();
}

void FollowWindow::ShowCounts()
{
    m_samples->setText(m_runs ? QStringLiteral("%1 in run %2").arg(m_runSamples).arg(m_runs) : QStringLiteral("none yet"));
    m_passes->setText(PassText());
    m_value->setText(m_trace.empty() ? QStringLiteral("–") : QString::number(m_trace.back().value, 'g', 9));
    uint64_t lost = m_follower->LostSamples();
    m_lost->setText(lost ? QStringLiteral("%1 samples (the capture could not keep up)").arg(lost) : QStringLiteral("none"));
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
        return QStringLiteral("not known: give the samples a pass");
    return QStringLiteral("%1").arg(m_runSamples / static_cast<uint64_t>(length));
}
