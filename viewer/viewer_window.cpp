// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

#include "plot_view.h"
#include "ranges.h"

namespace {

QString Number(double v)
{
    return std::isnan(v) ? QStringLiteral("–") : QString::number(v, 'g', 9);
}

}  // namespace

ViewerWindow::ViewerWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tandrel waveform viewer"));
    setAcceptDrops(true);
    resize(1200, 700);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open…"), QKeySequence::Open, this, &ViewerWindow::ChooseFiles);
    file->addAction(QStringLiteral("&Export view…"), QKeySequence(QStringLiteral("Ctrl+E")), this,
                    &ViewerWindow::ChooseExport);
    file->addAction(QStringLiteral("&Close file"), QKeySequence::Close, this, &ViewerWindow::CloseCurrent);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction *reset = view->addAction(QStringLiteral("&Reset zoom"));
    reset->setShortcuts({QKeySequence(Qt::Key_R), QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_Escape)});
    connect(reset, &QAction::triggered, this, [this] { m_plot->ResetView(); });

    m_plot = new PlotView;
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    m_files = new QListWidget;
    m_files->setMaximumHeight(110);
    layout->addWidget(m_files);

    auto *form = new QFormLayout;
    for (const char *name : {"name", "samples", "min", "max", "mean", "duration", "outside"}) {
        auto *label = new QLabel;
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(name) + QLatin1Char(':'), label);
        m_figures.emplace_back(QString::fromLatin1(name), label);
    }
    m_range = new QComboBox;
    for (const OutputRange &r : kOutputRanges)
        m_range->addItem(QString::fromUtf8(r.label));
    form->addRow(QStringLiteral("output range:"), m_range);
    m_clock = new QDoubleSpinBox;
    m_clock->setRange(1, 1e7);  // the board's limits, in microseconds
    m_clock->setDecimals(3);
    m_clock->setValue(1000);
    m_clock->setSuffix(QStringLiteral(" µs"));
    form->addRow(QStringLiteral("clock period:"), m_clock);
    m_axis = new QComboBox;
    m_axis->addItems({QStringLiteral("sample index"), QStringLiteral("time")});
    form->addRow(QStringLiteral("x axis:"), m_axis);
    m_quantised = new QCheckBox(QStringLiteral("16-bit output in the range"));
    m_quantised->setChecked(true);
    form->addRow(m_quantised);
    layout->addLayout(form);

    m_cursor = new QLabel;
    m_cursor->setWordWrap(true);
    layout->addWidget(m_cursor);
    m_message = new QLabel(QStringLiteral("Open a waveform file: File > Open, or drop it here."));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    layout->addStretch();

    auto *split = new QSplitter;
    split->addWidget(m_plot);
    split->addWidget(panel);
    split->setStretchFactor(0, 1);
    split->setSizes({900, 300});
    setCentralWidget(split);

    connect(m_files, &QListWidget::currentRowChanged, this, &ViewerWindow::SelectFile);
    connect(m_range, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        m_plot->SetRange(RangeAt(i));
        ShowFigures();
    });
    connect(m_clock, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double us) {
        m_plot->SetClockUs(us);
        ShowFigures();
    });
    connect(m_axis, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { m_plot->SetTimeAxis(i == 1); });
    connect(m_quantised, &QCheckBox::toggled, m_plot, &PlotView::SetQuantisedShown);
    connect(m_plot, &PlotView::CursorRead, m_cursor, &QLabel::setText);
    ShowFigures();
}

ViewerWindow::~ViewerWindow() = default;

bool ViewerWindow::OpenFiles(const QStringList &paths)
{
    QStringList errors;
    int opened = 0;
    for (const QString &path : paths) {
        QString error;
        std::unique_ptr<Waveform> w = OpenWaveform(path, error);
        if (!w) {
            errors << error;
            continue;
        }
        m_waveforms.push_back(std::move(w));
        m_files->addItem(QFileInfo(path).fileName());
        ++opened;
    }
    if (opened) {
        m_current = int(m_waveforms.size()) - 1;
        ShowPlot();
        m_plot->ResetView();
        QSignalBlocker block(m_files);
        m_files->setCurrentRow(m_current);
    }
    if (!errors.isEmpty())
        ShowMessage(errors.join(QLatin1Char('\n')), true);
    else if (opened)
        ShowMessage(QStringLiteral("Opened %1.").arg(QFileInfo(paths.back()).fileName()), false);
    return errors.isEmpty();
}

void ViewerWindow::SetRangeIndex(int index)
{
    m_range->setCurrentIndex(index);
}

void ViewerWindow::SetClockUs(double clockUs)
{
    m_clock->setValue(clockUs);
}

void ViewerWindow::SetTimeAxis(bool time)
{
    m_axis->setCurrentIndex(time ? 1 : 0);
}

bool ViewerWindow::ExportPlot(const QString &path)
{
    QString error;
    bool saved = m_plot->Export(path, error);
    ShowMessage(saved ? QStringLiteral("Saved %1.").arg(path) : error, !saved);
    return saved;
}

QString ViewerWindow::Message() const
{
    return m_message->text();
}

QString ViewerWindow::CursorText() const
{
    return m_cursor->text();
}

QString ViewerWindow::Figure(const QString &name) const
{
    for (const auto &[n, label] : m_figures)
        if (n == name)
            return label->text();
    return {};
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        OpenFiles(paths);
    }
}

void ViewerWindow::ChooseFiles()
{
    QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Open waveform files"), QString(),
                                                      QStringLiteral("Waveform files (*.csv *.txt *.wav *.npy *.f32 *.i16);;All files (*)"));
    if (!paths.isEmpty())
        OpenFiles(paths);
}

void ViewerWindow::ChooseExport()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export the view"), QStringLiteral("waveform.png"),
                                                QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    if (!path.isEmpty())
        ExportPlot(path);
}

void ViewerWindow::CloseCurrent()
{
    if (m_current < 0)
        return;
    m_waveforms.erase(m_waveforms.begin() + m_current);
    {
        QSignalBlocker block(m_files);
        delete m_files->takeItem(m_current);
        m_current = std::min(m_current, int(m_waveforms.size()) - 1);
        m_files->setCurrentRow(m_current);
    }
    ShowPlot();
}

void ViewerWindow::SelectFile(int index)
{
    if (index < 0 || index >= int(m_waveforms.size()))
        return;
    m_current = index;
    ShowPlot();
}

void ViewerWindow::ShowPlot()
{
    std::vector<const Waveform *> shown;
    for (const auto &w : m_waveforms)
        shown.push_back(w.get());
    m_plot->SetWaveforms(shown, m_current);
    m_plot->replot();
    ShowFigures();
}

void ViewerWindow::ShowFigures()
{
    auto set = [this](const char *name, const QString &text) {
        for (const auto &[n, label] : m_figures)
            if (n == QLatin1String(name))
                label->setText(text);
    };
    const Waveform *w = Current();
    if (!w) {
        for (const auto &figure : m_figures)
            figure.second->setText(QStringLiteral("–"));
        return;
    }
    const Range &range = RangeAt(m_range->currentIndex());
    WaveformStats s = StatsOf(*w, m_clock->value(), range);
    QString unit = QString::fromLatin1(UnitOf(range));
    set("name", QFileInfo(w->path).fileName());
    set("samples", QString::number(s.samples));
    set("min", Number(s.min) + QLatin1Char(' ') + unit);
    set("max", Number(s.max) + QLatin1Char(' ') + unit);
    set("mean", Number(s.mean) + QLatin1Char(' ') + unit);
    set("duration", Number(s.durationS) + QStringLiteral(" s"));
    set("outside", QString::number(s.outside));
}

void ViewerWindow::ShowMessage(const QString &text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: #c00000;") : QString());
    statusBar()->showMessage(text.section(QLatin1Char('\n'), 0, 0));
}
