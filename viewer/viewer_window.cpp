// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

#include "census_text.h"
#include "file_problem.h"
#include "file_watch.h"
#include "finite_extremes.h"
#include "measure_panel.h"
#include "plot_beside_panel.h"
#include "plot_view.h"
#include "ranges.h"
#include "spectrum_view.h"
#include "version.h"
#include "viewer_settings.h"

namespace {

// Nine significant digits: 0.1 stays 0.1, and 1234567890 becomes 1.23456789e+09. Only NaN turns
// into the dash; an infinity is still written as one.
QString Number(double v)
{
    return std::isnan(v) ? QStringLiteral("–") : QString::number(v, 'g', 9);
}

}  // namespace

// Makes the widgets first and connects the range, clock and axis controls near the end, so that
// filling them in does not run handlers that use the plot or the figures too early. m_settings
// stays null until KeepSettings is called, and a window without that call stores nothing.
ViewerWindow::ViewerWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Tandrel waveform viewer"));
    setAcceptDrops(true);
    resize(1200, 700);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open…"), QKeySequence::Open, this, &ViewerWindow::ChooseFiles);
    m_recentMenu = file->addMenu(tr("Open &recent"));
    file->addAction(tr("Re&load"), QKeySequence(Qt::Key_F5), this, &ViewerWindow::ReloadAll);
    file->addAction(tr("&Export view…"), QKeySequence(QStringLiteral("Ctrl+E")), this, &ViewerWindow::ChooseExport);
    file->addAction(tr("&Close file"), QKeySequence::Close, this, &ViewerWindow::CloseCurrent);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *reset = view->addAction(tr("&Reset zoom"));
    reset->setShortcuts({QKeySequence(Qt::Key_R), QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_Escape)});
    // The plot is made further down, so the lambda reads m_plot when the action is triggered
    // rather than now.
    connect(reset, &QAction::triggered, this, [this] { m_plot->ResetView(); });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About tandrel-view"), this, &ViewerWindow::ShowAbout);
    m_watch = new FileWatch(this);
    connect(m_watch, &FileWatch::Changed, this, &ViewerWindow::ReloadFile);
    // A removed file keeps its traces in the window; only the message changes.
    connect(m_watch, &FileWatch::Removed, this, [this](const QString &path) {
        ShowMessage(
            tr("%1 was removed from disk; it is shown as it was last read.").arg(QFileInfo(path).fileName()), true);
    });

    m_plot = new PlotView;
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    m_files = new QListWidget;
    m_files->setMaximumHeight(110);
    layout->addWidget(m_files);

    auto *form = new QFormLayout;
    // QT_TR_NOOP marks the names for translation but leaves them in English here. The English name
    // is the key by which ShowFigures finds the label, so a name changed here must be changed
    // there too; tr() gives the text shown.
    for (const char *name : {QT_TR_NOOP("name"), QT_TR_NOOP("samples"), QT_TR_NOOP("min"), QT_TR_NOOP("max"),
             QT_TR_NOOP("mean"), QT_TR_NOOP("duration"), QT_TR_NOOP("outside"), QT_TR_NOOP("infinite")}) {
        auto *label = new QLabel;
        label->setObjectName(QString::fromLatin1(name));  // for tests, which read what it shows
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(tr(name) + QLatin1Char(':'), label);
        m_figures.emplace_back(QString::fromLatin1(name), label);
    }
    m_range = new QComboBox;
    m_range->setObjectName(QStringLiteral("range"));  // for tests, which choose in it as a user does
    // The items keep the order of kOutputRanges, because the box's index is used directly as an
    // index into that table and as the argument of RangeAt. Sorting the box would pair labels with
    // the wrong ranges.
    for (const OutputRange &r : kOutputRanges)
        m_range->addItem(QString::fromUtf8(r.label));
    form->addRow(tr("output range:"), m_range);
    m_clock = new QDoubleSpinBox;
    // The limits must come before the value: a spin box starts with a maximum of 99.99 and would
    // cut 1000 down to it. KeepSettings also tests a stored period against these limits.
    m_clock->setRange(1, 1e7);  // the board's limits, in microseconds
    m_clock->setDecimals(3);
    m_clock->setValue(1000);
    m_clock->setSuffix(QStringLiteral(" µs"));
    form->addRow(tr("clock period:"), m_clock);
    m_axis = new QComboBox;
    m_axis->addItems({tr("sample index"), tr("time")});
    form->addRow(tr("x axis:"), m_axis);
    m_quantised = new QCheckBox(tr("16-bit output in the range"));
    m_quantised->setChecked(true);
    form->addRow(m_quantised);
    layout->addLayout(form);
    m_notes = new QLabel;
    m_notes->setObjectName(QStringLiteral("notes"));  // for tests, which read what it shows
    m_notes->setWordWrap(true);
    m_notes->setStyleSheet(QStringLiteral("color: #b05000;"));
    layout->addWidget(m_notes);

    // The spectrum of the samples in view, below the plot once asked for.
    m_spectrum = new SpectrumView;
    auto *dock = new QDockWidget(tr("Spectrum"));
    dock->setObjectName(QStringLiteral("spectrum"));
    dock->setWidget(m_spectrum);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    // This action belongs to the dock and follows its visibility, so closing the dock by its own
    // button also unticks the menu entry.
    QAction *spectrum = dock->toggleViewAction();
    spectrum->setText(tr("&Spectrum"));
    spectrum->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    view->addAction(spectrum);
    m_measures = new MeasurePanel(m_plot, m_spectrum);
    layout->addWidget(m_measures);
    m_cursor = new QLabel;
    m_cursor->setObjectName(QStringLiteral("cursor"));  // for tests, which read what it shows
    m_cursor->setWordWrap(true);
    layout->addWidget(m_cursor);
    m_message = new QLabel(tr("Open a waveform file: File > Open, or drop it here."));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    layout->addStretch();

    setCentralWidget(PlotBesidePanel(m_plot, panel));

    // Moving the list's current row selects a file through this signal, so methods that move it as
    // part of a larger change block the list's signals meanwhile.
    connect(m_files, &QListWidget::currentRowChanged, this, &ViewerWindow::SelectFile);
    connect(m_range, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        m_plot->SetRange(RangeAt(i));
        ShowFigures();
        // Only a choice made in the box itself is stored: m_applying is true while SetRangeIndex
        // sets the box, and the plot and the figures follow in both cases.
        if (m_settings && !m_applying)
            m_settings->SetRangeCode(kOutputRanges[i].code);
    });
    connect(m_clock, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double us) {
        m_plot->SetClockUs(us);
        ShowFigures();
        if (m_settings && !m_applying)
            m_settings->SetClockUs(us);
    });
    connect(
        m_axis, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { m_plot->SetTimeAxis(i == 1); });
    connect(m_quantised, &QCheckBox::toggled, m_plot, &PlotView::SetQuantisedShown);
    connect(m_plot, &PlotView::CursorRead, m_cursor, &QLabel::setText);
    ShowFigures();
    ShowRecentFiles();
}

// Defined here, where ViewerSettings is a complete type, as the smart pointer that owns it needs
// in order to delete it.
ViewerWindow::~ViewerWindow() = default;

// Reads each path in turn, and one that fails does not stop the rest. A file already open has its
// traces replaced where they stand. Returns true only when no path failed; problem may be null.
bool ViewerWindow::OpenFiles(const QStringList &paths, Outcome *problem)
{
    if (problem)
        *problem = Outcome();
    QStringList errors;
    int opened = 0, latest = -1;
    for (const QString &given : paths) {
        // Read again by the same name wherever the program's folder is then.
        QString path = QFileInfo(given).absoluteFilePath();
        Outcome outcome;
        std::vector<std::unique_ptr<Waveform>> traces =
            OpenWaveforms(path, outcome, m_format, &RangeAt(m_range->currentIndex()));
        if (traces.empty()) {
            errors << CannotReadMessage(QFileInfo(path).fileName(), outcome);
            if (problem && *problem)
                *problem = outcome;
            continue;
        }
        NoteOpened(path);
        latest = IndexOfFile(path);
        // A file not open yet goes to the end and is watched from now on. One already open is
        // watched under the name it was first opened by, so it is not added again.
        if (latest < 0) {
            latest = int(m_waveforms.size());
            m_watch->Watch(path);
        }
        PutTraces(latest, std::move(traces));
        ++opened;
    }
    if (opened) {
        // ShowPlot has to come before ResetView, which fits the view to the waveforms the plot
        // then holds. The row is set with signals blocked, or SelectFile would run ShowPlot a
        // second time.
        m_current = latest;
        ShowPlot();
        m_plot->ResetView();
        QSignalBlocker block(m_files);
        m_files->setCurrentRow(m_current);
    }
    // Errors take the message line even when other files opened. Without errors the last path was
    // opened too, so paths.back() names the file that m_current points at.
    if (!errors.isEmpty())
        ShowMessage(errors.join(QLatin1Char('\n')), true);
    else if (opened)
        ShowRead(tr("Opened %1.").arg(QFileInfo(paths.back()).fileName()), *m_waveforms[m_current]);
    return errors.isEmpty();
}

// Relies on a file's traces lying side by side with the same path. It counts forward only: for a
// file with two traces at 3 and 4 it gives 2 from 3 but 1 from 4, so callers pass the file's first
// index.
int ViewerWindow::TracesAt(int first) const
{
    int n = 0;
    while (first + n < int(m_waveforms.size()) && m_waveforms[first + n]->path == m_waveforms[first]->path)
        ++n;
    return n;
}

// Replaces the traces of the file that starts at this index, or appends when it equals the number
// of waveforms. The list's rows and m_waveforms change together, so that row i stays waveform i.
// The plot still points at the waveforms destroyed here, so the caller must run ShowPlot before
// anything is drawn.
void ViewerWindow::PutTraces(int at, std::vector<std::unique_ptr<Waveform>> traces)
{
    int old = at < int(m_waveforms.size()) ? TracesAt(at) : 0;
    if (old)
        for (auto &w : traces) {
            // The name it is shown and watched by, as first opened, with the channel's after it.
            QString channel = w->name.mid(QFileInfo(w->path).fileName().size());
            // Matters when an open file is opened again through a link: a trace named b.wav plus a
            // channel suffix becomes a.wav plus that suffix. The shared path keeps TracesAt and
            // the file watch matching. It has to be read before the erase below destroys the old
            // traces.
            w->path = m_waveforms[at]->path;
            w->name = QFileInfo(w->path).fileName() + channel;
        }
    // Taking and inserting rows can move the list's current row, which would call SelectFile while
    // rows and waveforms are out of step.
    QSignalBlocker block(m_files);
    m_waveforms.erase(m_waveforms.begin() + at, m_waveforms.begin() + at + old);
    // takeItem hands the item over to the caller, hence the delete. The index stays the same
    // because the rows below move up each time.
    for (int i = 0; i < old; ++i)
        delete m_files->takeItem(at);
    for (size_t i = 0; i < traces.size(); ++i) {
        m_files->insertItem(at + int(i), traces[i]->name);
        m_waveforms.insert(m_waveforms.begin() + at + int(i), std::move(traces[i]));
    }
    // A file can come back with fewer traces: with five waveforms and the last one current, a pair
    // replaced by a single trace leaves four, and m_current goes from 4 to 3.
    if (m_current >= int(m_waveforms.size()))
        m_current = int(m_waveforms.size()) - 1;
    m_files->setCurrentRow(m_current);
}

// Goes through the box, whose signal passes the range on to the plot and the figures before
// setCurrentIndex returns; that is why the flag can be cleared straight after.
void ViewerWindow::SetRangeIndex(int index)
{
    m_applying = true;
    m_range->setCurrentIndex(index);
    m_applying = false;
}

// The spin box holds the value to its limits and three decimals, so 0.5 becomes 1. Setting the
// value it already has emits no signal; the plot starts at the same 1000 µs, so the two agree from
// the start.
void ViewerWindow::SetClockUs(double clockUs)
{
    m_applying = true;
    m_clock->setValue(clockUs);
    m_applying = false;
}

void ViewerWindow::SetTimeAxis(bool time)
{
    m_axis->setCurrentIndex(time ? 1 : 0);
}

bool ViewerWindow::ExportPlot(const QString &path)
{
    QString error;
    bool saved = m_plot->Export(path, error);
    ShowMessage(saved ? tr("Saved %1.").arg(path) : error, !saved);
    return saved;
}

QString ViewerWindow::Message() const
{
    return m_message->text();
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Without this acceptance Qt sends no drop event. Any URL is let in here, and dropEvent then
    // picks out the local files.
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
    // .csv and .txt files read as the console reads them, unless their columns are asked for.
    const QString columns = tr("CSV columns (*.csv *.txt)");
    QString chosen;
    QStringList paths = QFileDialog::getOpenFileNames(this, tr("Open waveform files"), m_folder,
        tr("Waveform files (*.csv *.txt *.wav *.npy *.f32 *.i16)") + ";;" + columns + ";;" + tr("All files (*)"),
        &chosen);
    if (paths.isEmpty())
        return;
    WaveFormat format = m_format;
    // The dialog returns the chosen filter as the text it was given, so this must compare with the
    // same string. m_format changes for this one call, because OpenFiles reads it, and is put back
    // afterwards for files dropped or picked from the recent list.
    if (chosen == columns)
        m_format = WaveFormat::Csv;
    OpenFiles(paths);
    m_format = format;
}

void ViewerWindow::ChooseExport()
{
    const QString png = tr("PNG image (*.png)"), svg = tr("SVG drawing (*.svg)");
    QFileDialog dialog(this, tr("Export the view"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({png, svg});
    dialog.selectFile(QStringLiteral("waveform.png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // A name without the chosen kind's ending gets it, in place of another kind's.
    QString path = dialog.selectedFiles().front();
    QString ending = dialog.selectedNameFilter() == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    // With PNG chosen, view.svg becomes view.png, while view.old becomes view.old.png. Both known
    // endings are four characters long, which the chop relies on.
    if (!path.endsWith(ending, Qt::CaseInsensitive)) {
        if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
            path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
            path.chop(4);
        path += ending;
    }
    ExportPlot(path);
}

void ViewerWindow::CloseCurrent()
{
    if (m_current < 0)
        return;
    // The whole file: every trace of it.
    m_watch->Forget(m_waveforms[m_current]->path);
    // m_current may be any trace of the file, so its first one is looked up before counting. The
    // watch is told above, while the waveform that holds the path still exists.
    int first = IndexOfFile(m_waveforms[m_current]->path), count = TracesAt(first);
    m_waveforms.erase(m_waveforms.begin() + first, m_waveforms.begin() + first + count);
    {
        QSignalBlocker block(m_files);
        for (int i = 0; i < count; ++i)
            delete m_files->takeItem(first);
        // The waveform that moved into the gap becomes current, or the last one if the gap was at
        // the end: closing the last two of four gives min(2, 1) = 1. Closing the only file gives
        // -1, for none.
        m_current = std::min(first, int(m_waveforms.size()) - 1);
        m_files->setCurrentRow(m_current);
    }
    ShowPlot();
}

void ViewerWindow::SelectFile(int index)
{
    // The list reports row -1 when it has no current row; the plot is then left as it is.
    if (index < 0 || index >= int(m_waveforms.size()))
        return;
    m_current = index;
    ShowPlot();
}

// Hands the plot plain pointers into m_waveforms, so it must run after every change to that list
// or to m_current. The plot gets all the waveforms, the figures and notes only the current one.
void ViewerWindow::ShowPlot()
{
    std::vector<const Waveform *> shown;
    for (const auto &w : m_waveforms)
        shown.push_back(w.get());
    m_plot->SetWaveforms(shown, m_current);
    m_plot->Redraw();
    ShowFigures();
    m_notes->setText(m_current >= 0 ? NotesOf(*m_waveforms[m_current]).join(QLatin1Char('\n')) : QString());
}

// Works from the current waveform and from what the range and clock boxes show, so their handlers
// call it alone, without a full ShowPlot.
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
        m_plot->SetCaption(QString(), QString());
        return;
    }
    const Range &range = RangeAt(m_range->currentIndex());
    QStringList names;
    // A file with several traces is named once in the caption: two channels of a.wav and one of
    // b.wav give "a.wav, b.wav".
    for (const auto &shown : m_waveforms)
        if (!names.contains(QFileInfo(shown->path).fileName()))
            names << QFileInfo(shown->path).fileName();
    m_plot->SetCaption(names.join(QStringLiteral(", ")),
        tr("range %1, clock period %2 µs")
            .arg(QString::fromUtf8(kOutputRanges[m_range->currentIndex()].label))
            .arg(m_clock->value(), 0, 'g', 9));
    WaveformStats s = StatsOf(*w, m_clock->value(), range);
    QString unit = QString::fromLatin1(UnitOf(range));
    set("name", w->name);
    set("samples", QString::number(s.samples));
    set("min", Number(s.min) + QLatin1Char(' ') + unit);
    set("max", Number(s.max) + QLatin1Char(' ') + unit);
    set("mean", Number(s.mean) + QLatin1Char(' ') + unit);
    set("duration", Number(s.durationS) + QStringLiteral(" s"));
    set("outside", QString::number(s.outside));
    // Infinities are left out of the plot's scale and marked at its edge instead.
    FiniteExtremes finite = FiniteExtremesOf(*w, 0, w->count);
    // With two samples of +inf and one of -inf the row reads 3 (2 of +inf, 1 of -inf).
    int64_t infinite = finite.below + finite.above;
    set("infinite",
        infinite ? tr("%1 (%2 of +inf, %3 of -inf), marked at the plot's edge")
                       .arg(infinite)
                       .arg(finite.above)
                       .arg(finite.below)
                 : QStringLiteral("0"));
}

void ViewerWindow::ShowMessage(const QString &text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: #c00000;") : QString());
    // The status bar has a single line, so it gets only the first of several errors; the panel's
    // label shows them all.
    statusBar()->showMessage(text.section(QLatin1Char('\n'), 0, 0));
}

int ViewerWindow::IndexOfFile(const QString &path) const
{
    // The same file by another name (a link, "..") is the same file.
    QString file = QFileInfo(path).canonicalFilePath();
    // Returns the file's first trace. A file gone from disk has an empty canonical path: the plain
    // comparison still finds it, and the isEmpty test keeps two missing files from passing for one
    // another.
    for (size_t i = 0; i < m_waveforms.size(); ++i)
        if (m_waveforms[i]->path == path ||
            (!file.isEmpty() && QFileInfo(m_waveforms[i]->path).canonicalFilePath() == file))
            return int(i);
    return -1;
}

// Reads the file in the format it was opened with, whatever m_format is now. On failure the old
// traces stay and error says why. It does not refresh the plot, so the caller runs ShowPlot
// afterwards.
bool ViewerWindow::ReadAgain(int index, QString &error)
{
    const QString path = m_waveforms[index]->path;
    Outcome outcome;
    std::vector<std::unique_ptr<Waveform>> traces =
        OpenWaveforms(path, outcome, m_waveforms[index]->format, &RangeAt(m_range->currentIndex()));
    if (traces.empty()) {
        QString name = QFileInfo(path).fileName();
        // A file that no longer opens stays as it was shown; one that opens but reads no more is said as when opened.
        error = IsOpenProblem(outcome.reason)
            ? tr("Cannot read %1 again: %2; it is shown as it was.").arg(name, ReasonText(outcome))
            : CannotReadMessage(name, outcome);
        return false;
    }
    // index may point at any trace of the file, while PutTraces needs the first.
    PutTraces(IndexOfFile(path), std::move(traces));
    return true;
}

void ViewerWindow::ReloadAll()
{
    if (m_waveforms.empty())
        return;
    QStringList errors, files;
    // The paths are gathered before anything is read, because each reading replaces entries of
    // m_waveforms. A file with several traces is read once, and its index is looked up anew each
    // time, since an earlier file may have come back with more or fewer traces.
    for (const auto &w : m_waveforms)
        if (!files.contains(w->path))
            files << w->path;
    for (const QString &path : files) {
        QString error;
        if (!ReadAgain(IndexOfFile(path), error))
            errors << error;
    }
    ShowPlot();
    if (errors.isEmpty())
        ShowMessage(files.size() == 1 ? tr("Read %1 again.").arg(QFileInfo(files[0]).fileName())
                                      : tr("Read %n files again.", nullptr, int(files.size())),
            false);
    else
        ShowMessage(errors.join(QLatin1Char('\n')), true);
}

void ViewerWindow::ReloadFile(const QString &path)
{
    int index = IndexOfFile(path);
    // A change reported for a file that is no longer open is ignored.
    if (index < 0)
        return;
    QString error;
    bool read = ReadAgain(index, error);
    ShowPlot();
    // index is still good here: the new traces start where the old ones did, and a successful read
    // gives at least one.
    if (read)
        ShowRead(tr("%1 changed on disk and was read again.").arg(QFileInfo(path).fileName()), *m_waveforms[index]);
    else
        ShowMessage(error, true);
}

void ViewerWindow::ShowRead(const QString &text, const Waveform &w)
{
    ShowMessage(text, false);
    // The side panel shows the notes beside the figures; the status bar, on one line.
    QStringList notes = NotesOf(w);
    if (!notes.isEmpty())
        statusBar()->showMessage(text + QLatin1Char(' ') + notes.join(QLatin1Char(' ')));
}

QStringList ViewerWindow::NotesOf(const Waveform &w) const
{
    QString name = QFileInfo(w.path).fileName();
    QStringList notes = CensusNotes(w.census, name);
    if (w.count == 0)
        notes << tr("%1 is empty: 0 samples").arg(name);
    // The count for %n is an int, so a larger loss is capped: 3000000000 is reported as
    // 2147483647. This note names the trace rather than the file, as each trace has its own count.
    if (w.lost)
        notes << tr("%1: %n samples were not captured, a break in the trace", nullptr,
            int(std::min<int64_t>(w.lost, INT32_MAX)))
                     .arg(w.name);
    // The full stops let ShowRead join the notes into one line that still reads as sentences.
    for (QString &note : notes)
        note += QLatin1Char('.');
    return notes;
}

// Changes are stored from this call on. It replaces the folder and the recent list, so it belongs
// before any file is opened, and a range or clock meant for this run must be set after it. The
// stored values go through SetRangeIndex and SetClockUs, which do not write them back. A period of
// 0, for none kept, lies below the box's minimum and leaves the default.
void ViewerWindow::KeepSettings()
{
    m_settings = std::make_unique<ViewerSettings>();
    m_folder = m_settings->Folder();
    m_recent = m_settings->RecentFiles();
    int range = RangeIndexOfCode(m_settings->RangeCode());
    if (range >= 0)
        SetRangeIndex(range);
    double clockUs = m_settings->ClockUs();
    if (clockUs >= m_clock->minimum() && clockUs <= m_clock->maximum())
        SetClockUs(clockUs);
    ShowRecentFiles();
}

void ViewerWindow::NoteOpened(const QString &path)
{
    m_folder = QFileInfo(path).absolutePath();
    // Removing the path first moves a reopened file to the top instead of listing it twice: with
    // a, b, c kept, opening c gives c, a, b. The cut afterwards drops the oldest beyond the limit.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    m_recent = m_recent.mid(0, ViewerSettings::kRecentFiles);
    if (m_settings) {
        m_settings->SetFolder(m_folder);
        m_settings->SetRecentFiles(m_recent);
    }
    ShowRecentFiles();
}

void ViewerWindow::ShowRecentFiles()
{
    m_recentMenu->clear();
    for (int i = 0; i < m_recent.size(); ++i) {
        QFileInfo file(m_recent[i]);
        QString path = m_recent[i];
        // The lambda holds its own copy of the path, because opening the file reorders m_recent
        // and rebuilds this menu. The name and folder are filled in by one arg call, so a %3
        // within a file name is not taken for a placeholder.
        m_recentMenu->addAction(tr("&%1 %2   (%3)").arg(i + 1).arg(file.fileName(), file.absolutePath()), this,
            [this, path] { OpenFiles({path}); });
    }
    if (m_recent.isEmpty())
        m_recentMenu->addAction(tr("No files opened yet"))->setEnabled(false);
    m_recentMenu->addSeparator();
    // Empties the stored list as well, where settings are kept; files already open stay open.
    QAction *clear = m_recentMenu->addAction(tr("&Clear the list"), this, [this] {
        m_recent.clear();
        if (m_settings)
            m_settings->SetRecentFiles(m_recent);
        ShowRecentFiles();
    });
    clear->setEnabled(!m_recent.isEmpty());
}

void ViewerWindow::ShowAbout()
{
    QMessageBox::about(this, tr("About tandrel-view"),
        tr("<p><b>Tandrel waveform viewer</b> %1</p>"
           "<p>Plots waveform files as the Tandrel console reads them, and follows what the "
           "simulated board outputs.</p>"
           "<p>Free software under the GNU General Public License, version 3 or later.</p>")
            .arg(QStringLiteral(TANDREL_VERSION_TEXT)));
}
