// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-view: plots waveform files, or follows the simulated board's
// capture; for scripts, prints a file's figures or renders its plot without
// a window. See tandrel-view(1).
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "census_text.h"
#include "command_line.h"
#include "file_problem.h"
#include "follow_window.h"
#include "plot_view.h"
#include "ranges.h"
#include "reason_exit.h"
#include "runtime_folder.h"
#include "stats_report.h"
#include "user_language.h"
#include "version.h"
#include "view_options.h"
#include "viewer_window.h"
#include "waveform.h"

namespace {

// The path as given, and why it cannot be read.
void PrintProblem(const QString &path, const QString &problem)
{
    std::fprintf(stderr, "tandrel-view: %s: %s\n", path.toLocal8Bit().constData(), problem.toLocal8Bit().constData());
}

// Opens a file named on the command line, or says why not in problem, to
// follow the path as given. With a range, counts the samples outside it as
// the file loads.
std::unique_ptr<Waveform> OpenNamed(
    const QString &path, WaveFormat format, Outcome &outcome, const Range *outside = nullptr)
{
    std::unique_ptr<Waveform> w = OpenWaveform(path, outcome, format, outside);
    if (!w)
        PrintProblem(path, ReasonText(outcome));
    return w;
}

// The status of --strict for a file whose lines are not all plain numbers.
constexpr int kNotAllNumbers = sysexits::kData;

// Says on standard error what the file held beside its numbers; true if anything.
bool PrintNotes(const QString &path, const WaveformCensus &census)
{
    for (const QString &note : CensusNotes(census, QString()))
        PrintProblem(path, note);
    return CensusFaulty(census);
}

int PrintStats(const ViewOptions &o)
{
    std::vector<FileFigures> files;
    int status = 0;
    for (const QString &path : o.files) {
        FileFigures f{path, {}};
        Outcome outcome;
        if (std::unique_ptr<Waveform> w = OpenNamed(path, o.format, outcome, &RangeAt(o.rangeIndex))) {
            f.stats = StatsOf(*w, o.clockUs, RangeAt(o.rangeIndex));
            f.census = w->census;
            if (PrintNotes(path, w->census) && o.strict && status == 0)
                status = kNotAllNumbers;
        } else {
            f.error = ReasonText(outcome);
            // The first file not read, above a strict refusal: it was not even read.
            if (status == 0 || status == kNotAllNumbers)
                status = ExitForReason(outcome.reason);
        }
        files.push_back(f);
    }
    if (o.json) {
        std::fputs(FiguresJson(files, o.clockUs, o.rangeIndex).c_str(), stdout);
    } else {
        bool first = true;
        for (const FileFigures &f : files) {
            if (!f.error.isEmpty())
                continue;
            std::printf("%s%s", first ? "" : "\n", FiguresText(f).c_str());
            first = false;
        }
    }
    return status;
}

int RenderFile(const ViewOptions &o)
{
    ViewerWindow window;
    window.Plot()->SetExportOnly(true);
    window.SetRangeIndex(o.rangeIndex);
    window.SetClockUs(o.clockUs);
    window.SetTimeAxis(o.time);
    window.SetFormat(o.format);
    // One at a time, so that the message names the path as given.
    for (const QString &path : o.files) {
        Outcome problem;
        if (!window.OpenFiles({path}, &problem)) {
            PrintProblem(path, ReasonText(problem));
            return ExitForReason(problem.reason);
        }
    }
    // Each file as given, once however often it was given (the window shows it once).
    bool faulty = false;
    QStringList told;
    for (const QString &path : o.files) {
        QString file = QFileInfo(path).canonicalFilePath();
        for (int i = 0; i < window.FileCount(); ++i)
            if (!told.contains(file) && QFileInfo(window.WaveformAt(i)->path).canonicalFilePath() == file) {
                faulty |= PrintNotes(path, window.WaveformAt(i)->census);
                told << file;
            }
    }
    if (faulty && o.strict)
        return kNotAllNumbers;
    window.Plot()->resize(o.width, o.height);
    window.Plot()->ResetView();
    if (!window.ExportPlot(o.output)) {
        std::fprintf(stderr, "tandrel-view: %s\n", window.Message().toLocal8Bit().constData());
        return sysexits::kCantCreate;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    ViewOptions o;
    std::string error;
    if (!ParseViewOptions(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
        std::fputs(UsageErrorLine("tandrel-view", error).c_str(), stderr);
        return sysexits::kUsage;
    }
    if (o.help) {
        std::fputs(ViewHelp().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("tandrel-view %s\n", TANDREL_VERSION_TEXT);
        return 0;
    }
    if (o.mode == ViewOptions::Stats)
        return PrintStats(o);
    if (o.mode == ViewOptions::ListRanges) {
        std::fputs(OutputRangeList().c_str(), stdout);
        return 0;
    }
    // A script learns of a file it cannot render before anything else is set up.
    if (o.mode == ViewOptions::Export) {
        for (const QString &path : o.files) {
            if (Outcome problem = WhyCannotOpen(path.toLocal8Bit().constData()); !problem) {
                PrintProblem(path, ReasonText(problem));
                return ExitForReason(problem.reason);
            }
        }
    }
    // Rendering for a script needs no display.
    if (o.mode == ViewOptions::Export && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsurePrivateRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tandrel-view"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION_TEXT));
    if (o.mode == ViewOptions::Export)
        return RenderFile(o);
    // The windows speak the user's language; what a script reads stays as it is.
    SpeakTheUsersLanguage(app);

    if (o.mode == ViewOptions::Follow) {
        auto *follow = new FollowWindow(o.capture);
        follow->setAttribute(Qt::WA_DeleteOnClose);
        follow->SetWindowMs(o.windowMs);
        if (!o.waveform.isEmpty()) {
            Outcome problem;
            std::unique_ptr<Waveform> w = OpenNamed(o.waveform, WaveFormat::Auto, problem);
            if (!w)
                return ExitForReason(problem.reason);
            follow->SetPassOf(*w);
        }
        follow->show();
        return app.exec();
    }

    auto *window = new ViewerWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The range and clock kept from the last run, unless given for this one.
    window->KeepSettings();
    if (o.rangeGiven)
        window->SetRangeIndex(o.rangeIndex);
    if (o.clockGiven)
        window->SetClockUs(o.clockUs);
    window->SetTimeAxis(o.time);
    window->show();
    window->SetFormat(o.format);
    if (!o.files.isEmpty())
        window->OpenFiles(o.files);
    window->SetFormat(WaveFormat::Auto);  // files opened later go by their names
    return app.exec();
}
