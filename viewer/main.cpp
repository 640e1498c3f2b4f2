// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-view: plots waveform files, or follows the simulated board's
// capture; for scripts, prints a file's figures or renders its plot without
// a window. See tandrel-view(1).
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "census_text.h"
#include "file_problem.h"
#include "follow_window.h"
#include "plot_view.h"
#include "ranges.h"
#include "stats_report.h"
#include "user_language.h"
#include "version.h"
#include "viewer_window.h"
#include "waveform.h"

namespace {

// One line a form of the command, as the manual page gives them.
// clang-format off
const char kUsage[] =
    "usage: tandrel-view [--clock US] [--range RANGE] [--time] [FILE...]\n"
    "       tandrel-view --stats|--json [--strict] [--clock US] [--range RANGE] FILE...\n"
    "       tandrel-view --export OUT.png|OUT.svg [--strict] [--size WxH] [--clock US] [--range RANGE] [--time] FILE...\n"
    "       tandrel-view --follow CAPTURE [--waveform FILE] [--window MS]\n"
    "       tandrel-view --list-ranges\n"
    "RANGE is a range's code or label, as --list-ranges prints them. --format FORMAT (text, csv, wav,\n"
    "npy, f32, i16) reads every FILE so; by default each goes by its name and start, and .csv and .txt\n"
    "files are read as the console reads them.\n";
// clang-format on

struct Options {
    enum Mode { Window, Stats, Export, Follow, ListRanges } mode = Window;
    bool json = false;    // --stats as one JSON document
    bool strict = false;  // lines that are not numbers fail the run
    double clockUs = 1000;
    int rangeIndex = 0;
    bool clockGiven = false, rangeGiven = false;
    bool time = false;
    QString output;  // --export
    int width = 1200, height = 600;
    QString capture;  // --follow
    QString waveform;
    int windowMs = 0;                      // chosen from the capture's clock
    WaveFormat format = WaveFormat::Auto;  // --format
    QStringList files;
};

// The command line's own texts, for the translation (QT_TRANSLATE_NOOP marks them where they are written).
QByteArray Tr(const char *text)
{
    return QCoreApplication::translate("Command", text).toLocal8Bit();
}

[[noreturn]] void Usage(const char *problem)
{
    std::fprintf(stderr, "tandrel-view: %s\n%s", Tr(problem).constData(), kUsage);
    std::exit(2);
}

double NumberArgument(const char *text, const char *option, double low, double high)
{
    char *end;
    double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= low && v <= high)) {
        std::fprintf(
            stderr, "tandrel-view: %s takes a number from %g to %g, not \"%s\"\n%s", option, low, high, text, kUsage);
        std::exit(2);
    }
    return v;
}

// Letters and signs alone, in lower case, so that "-5-+5v" names "-5 - +5V".
std::string Squeezed(const char *text)
{
    std::string out;
    for (; *text; ++text)
        if (*text != ' ')
            out += char(std::tolower(static_cast<unsigned char>(*text)));
    return out;
}

// The list entry of a range code or label.
int RangeArgument(const char *text)
{
    for (int i = 0; i < kOutputRangeCount; ++i)
        if (std::to_string(kOutputRanges[i].code) == text || Squeezed(kOutputRanges[i].label) == Squeezed(text))
            return i;
    std::fprintf(stderr, "tandrel-view: %s\n",
        Tr(QT_TRANSLATE_NOOP("Command", "--range takes a range's code or label, not \"%1\"; --list-ranges lists them"))
            .replace("%1", text)
            .constData());
    std::exit(2);
}

Options Parse(int argc, char **argv)
{
    Options o;
    auto mode = [&o](Options::Mode m) {
        if (o.mode != Options::Window)
            Usage(QT_TRANSLATE_NOOP("Command", "--stats, --export, --follow and --list-ranges go one at a time"));
        o.mode = m;
    };
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tandrel-view: %s needs a value\n%s", a, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!std::strcmp(a, "--version")) {
            std::printf("tandrel-view %s\n", TANDREL_VERSION_TEXT);
            std::exit(0);
        } else if (!std::strcmp(a, "--stats")) {
            if (o.mode != Options::Stats)
                mode(Options::Stats);
        } else if (!std::strcmp(a, "--json")) {
            if (o.mode != Options::Stats)
                mode(Options::Stats);
            o.json = true;
        } else if (!std::strcmp(a, "--strict")) {
            o.strict = true;
        } else if (!std::strcmp(a, "--list-ranges")) {
            mode(Options::ListRanges);
        } else if (!std::strcmp(a, "--export")) {
            mode(Options::Export);
            o.output = QString::fromLocal8Bit(value());
        } else if (!std::strcmp(a, "--follow")) {
            mode(Options::Follow);
            o.capture = QString::fromLocal8Bit(value());
        } else if (!std::strcmp(a, "--clock")) {
            o.clockUs = NumberArgument(value(), a, 1, 1e7);
            o.clockGiven = true;
        } else if (!std::strcmp(a, "--range")) {
            o.rangeIndex = RangeArgument(value());
            o.rangeGiven = true;
        } else if (!std::strcmp(a, "--format")) {
            if (!ParseFormatName(value(), o.format))
                Usage(QT_TRANSLATE_NOOP("Command", "--format takes text, csv, wav, npy, f32 or i16"));
        } else if (!std::strcmp(a, "--time")) {
            o.time = true;
        } else if (!std::strcmp(a, "--size")) {
            const char *text = value();
            if (std::sscanf(text, "%dx%d", &o.width, &o.height) != 2 || o.width < 100 || o.height < 100 ||
                o.width > 10000 || o.height > 10000)
                Usage("--size takes WIDTHxHEIGHT in pixels, each from 100 to 10000");
        } else if (!std::strcmp(a, "--waveform")) {
            o.waveform = QString::fromLocal8Bit(value());
        } else if (!std::strcmp(a, "--window")) {
            o.windowMs = static_cast<int>(NumberArgument(value(), a, 1, 600000));
        } else if (!std::strcmp(a, "--")) {
            for (++i; i < argc; ++i)
                o.files << QString::fromLocal8Bit(argv[i]);
        } else if (a[0] == '-' && a[1]) {
            std::fprintf(stderr, "tandrel-view: unknown option %s\n%s", a, kUsage);
            std::exit(2);
        } else {
            o.files << QString::fromLocal8Bit(a);
        }
    }
    if (o.mode == Options::Stats && o.files.isEmpty())
        Usage(QT_TRANSLATE_NOOP("Command", "--stats needs a file"));
    if (o.strict && o.mode != Options::Stats && o.mode != Options::Export)
        Usage(QT_TRANSLATE_NOOP("Command", "--strict goes with --stats, --json or --export"));
    if (o.mode == Options::ListRanges && !o.files.isEmpty())
        Usage(QT_TRANSLATE_NOOP("Command", "--list-ranges takes no file"));
    if (o.mode == Options::Export && o.files.isEmpty())
        Usage("--export needs a file to plot");
    if (o.mode == Options::Follow && !o.files.isEmpty())
        Usage("--follow takes the capture file only");
    return o;
}

// The path as given, and why it cannot be read.
void PrintProblem(const QString &path, const QString &problem)
{
    std::fprintf(stderr, "tandrel-view: %s: %s\n", path.toLocal8Bit().constData(), problem.toLocal8Bit().constData());
}

// The reason in a loader's message ("Cannot load NAME: REASON."), to follow
// the path as given; the whole message if it is not of that form.
QString ReasonIn(const QString &message, const QString &name)
{
    qsizetype at = message.indexOf(name + QStringLiteral(": "));
    QString reason = at < 0 ? message : message.mid(at + name.size() + 2);
    return reason.endsWith(QLatin1Char('.')) ? reason.chopped(1) : reason;
}

// Opens a file named on the command line, or says why not, to follow the
// path as given: why it cannot be opened, or the loader's reason for a
// failure past the opening. With a range, counts the samples outside it as
// the file loads.
std::unique_ptr<Waveform> OpenNamed(
    const QString &path, WaveFormat format, QString &problem, const Range *outside = nullptr)
{
    QString error;
    std::unique_ptr<Waveform> w = OpenWaveform(path, error, format, outside);
    if (!w) {
        problem = WhyUnreadable(path);
        if (problem.isEmpty())
            problem = ReasonIn(error, QFileInfo(path).fileName());
    }
    return w;
}

// The status of --strict for a file whose lines are not all plain numbers,
// as the data error of sysexits.h.
constexpr int kNotAllNumbers = 65;

// Says on standard error what the file held beside its numbers; true if anything.
bool PrintNotes(const QString &path, const WaveformCensus &census)
{
    for (const QString &note : CensusNotes(census, QString()))
        PrintProblem(path, note);
    return CensusFaulty(census);
}

int PrintStats(const Options &o)
{
    std::vector<FileFigures> files;
    int status = 0;
    for (const QString &path : o.files) {
        FileFigures f{path, {}};
        if (std::unique_ptr<Waveform> w = OpenNamed(path, o.format, f.error, &RangeAt(o.rangeIndex))) {
            f.stats = StatsOf(*w, o.clockUs, RangeAt(o.rangeIndex));
            f.census = w->census;
            if (PrintNotes(path, w->census) && o.strict && status == 0)
                status = kNotAllNumbers;
        } else {
            PrintProblem(path, f.error);
            status = 1;  // above a strict refusal: the file was not even read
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

int ListRanges()
{
    for (const OutputRange &r : kOutputRanges)
        std::printf("%d\t%s\n", r.code, r.label);
    return 0;
}

int RenderFile(const Options &o)
{
    ViewerWindow window;
    window.Plot()->SetExportOnly(true);
    window.SetRangeIndex(o.rangeIndex);
    window.SetClockUs(o.clockUs);
    window.SetTimeAxis(o.time);
    window.SetFormat(o.format);
    // One at a time, so that the message names the path as given.
    for (const QString &path : o.files)
        if (!window.OpenFiles({path})) {
            PrintProblem(path, ReasonIn(window.Message(), QFileInfo(path).fileName()));
            return 1;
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
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o = Parse(argc, argv);
    if (o.mode == Options::Stats)
        return PrintStats(o);
    if (o.mode == Options::ListRanges)
        return ListRanges();
    // A script learns of a file it cannot render before anything else is set up.
    if (o.mode == Options::Export) {
        for (const QString &path : o.files) {
            QString problem = WhyUnreadable(path);
            if (!problem.isEmpty()) {
                PrintProblem(path, problem);
                return 1;
            }
        }
    }
    // Rendering for a script needs no display.
    if (o.mode == Options::Export && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tandrel-view"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION_TEXT));
    if (o.mode == Options::Export)
        return RenderFile(o);
    // The windows speak the user's language; what a script reads stays as it is.
    SpeakTheUsersLanguage(app);

    if (o.mode == Options::Follow) {
        auto *follow = new FollowWindow(o.capture);
        follow->setAttribute(Qt::WA_DeleteOnClose);
        follow->SetWindowMs(o.windowMs);
        if (!o.waveform.isEmpty()) {
            QString problem;
            std::unique_ptr<Waveform> w = OpenNamed(o.waveform, WaveFormat::Auto, problem);
            if (!w) {
                PrintProblem(o.waveform, problem);
                return 1;
            }
            follow->SetPassLength(w->count);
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
