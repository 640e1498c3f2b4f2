// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-view: plots waveform files, or follows the simulated board's
// capture; for scripts, prints a file's figures or renders its plot without
// a window. See tandrel-view(1).
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "follow_window.h"
#include "plot_view.h"
#include "ranges.h"
#include "viewer_window.h"
#include "waveform.h"
#include "version.h"

namespace {

const char kUsage[] =
    "usage: tandrel-view [--clock US] [--range CODE] [--time] [FILE...]\n"
    "       tandrel-view --stats [--clock US] [--range CODE] FILE\n"
    "       tandrel-view --export OUT.png|OUT.svg [--size WxH] [--clock US] [--range CODE] [--time] FILE...\n"
    "       tandrel-view --follow CAPTURE [--waveform FILE] [--window MS]\n";

struct Options {
    enum Mode { Window, Stats, Export, Follow } mode = Window;
    double clockUs = 1000;
    int rangeIndex = 0;
    bool time = false;
    QString output;  // --export
    int width = 1200, height = 600;
    QString capture;  // --follow
    QString waveform;
    int windowMs = 0;  // chosen from the capture's clock
    QStringList files;
};

[[noreturn]] void Usage(const char *problem)
{
    std::fprintf(stderr, "tandrel-view: %s\n%s", problem, kUsage);
    std::exit(2);
}

double NumberArgument(const char *text, const char *option, double low, double high)
{
    char *end;
    double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= low && v <= high)) {
        std::fprintf(stderr, "tandrel-view: %s takes a number from %g to %g, not \"%s\"\n%s", option, low, high, text,
                     kUsage);
        std::exit(2);
    }
    return v;
}

Options Parse(int argc, char **argv)
{
    Options o;
    auto mode = [&o](Options::Mode m) {
        if (o.mode != Options::Window)
            Usage("--stats, --export and --follow go one at a time");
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
            mode(Options::Stats);
        } else if (!std::strcmp(a, "--export")) {
            mode(Options::Export);
            o.output = QString::fromLocal8Bit(value());
        } else if (!std::strcmp(a, "--follow")) {
            mode(Options::Follow);
            o.capture = QString::fromLocal8Bit(value());
        } else if (!std::strcmp(a, "--clock")) {
            o.clockUs = NumberArgument(value(), a, 1, 1e7);
        } else if (!std::strcmp(a, "--range")) {
            const char *text = value();
            int code = static_cast<int>(NumberArgument(text, a, 0, 150));
            o.rangeIndex = RangeIndexOfCode(code);
            if (o.rangeIndex < 0 || std::to_string(code) != text)
                Usage("--range takes a range code: 0 to 14, 50 to 62, 100, 101 or 150");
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
    if (o.mode == Options::Stats && o.files.size() != 1)
        Usage("--stats takes one file");
    if (o.mode == Options::Export && o.files.isEmpty())
        Usage("--export needs a file to plot");
    if (o.mode == Options::Follow && !o.files.isEmpty())
        Usage("--follow takes the capture file only");
    return o;
}

// The shortest text that reads back as the same number, in the C locale; "nan" for any NaN.
template <typename T>
std::string Shortest(T v)
{
    if (std::isnan(v))
        return "nan";
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

int PrintStats(const Options &o)
{
    QString error;
    std::unique_ptr<Waveform> w = OpenWaveform(o.files.front(), error);
    if (!w) {
        std::fprintf(stderr, "tandrel-view: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    WaveformStats s = StatsOf(*w, o.clockUs, RangeAt(o.rangeIndex));
    std::printf("samples: %d\nmin: %s\nmax: %s\nmean: %s\nduration_s: %s\noutside: %lld\n", s.samples,
                Shortest(s.min).c_str(), Shortest(s.max).c_str(), Shortest(s.mean).c_str(),
                Shortest(s.durationS).c_str(), static_cast<long long>(s.outside));
    return 0;
}

int RenderFile(const Options &o)
{
    ViewerWindow window;
    window.SetRangeIndex(o.rangeIndex);
    window.SetClockUs(o.clockUs);
    window.SetTimeAxis(o.time);
    if (!window.OpenFiles(o.files)) {
        std::fprintf(stderr, "tandrel-view: %s\n", window.Message().toLocal8Bit().constData());
        return 1;
    }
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
    // Rendering for a script needs no display.
    if (o.mode == Options::Export && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tandrel-view"));
    QApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION_TEXT));
    if (o.mode == Options::Export)
        return RenderFile(o);

    if (o.mode == Options::Follow) {
        auto *follow = new FollowWindow(o.capture);
        follow->setAttribute(Qt::WA_DeleteOnClose);
        follow->SetWindowMs(o.windowMs);
        if (!o.waveform.isEmpty()) {
            QString error;
            std::unique_ptr<Waveform> w = OpenWaveform(o.waveform, error);
            if (!w) {
                std::fprintf(stderr, "tandrel-view: %s\n", error.toLocal8Bit().constData());
                return 1;
            }
            follow->SetPassLength(w->count);
        }
        follow->show();
        return app.exec();
    }

    auto *window = new ViewerWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetRangeIndex(o.rangeIndex);
    window->SetClockUs(o.clockUs);
    window->SetTimeAxis(o.time);
    window->show();
    if (!o.files.isEmpty())
        window->OpenFiles(o.files);
    return app.exec();
}
