// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-view on a big waveform file: the time to open it (the console's
// reader alone, then the viewer's open with its summary and mean, then the
// window's, which also draws it), the time of a redraw of the real plot at
// full view, at a 1000-sample view and at zooms between, and the peak memory
// against the float array plus the summary.
//
//   viewer_benchmark [samples] [folder]     (default 64 Mi samples, a temporary folder)
//
// Writes one file of about 10 bytes a sample. Figures are best of three for
// the opens, and best, mean and worst of 40 pans for each view.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plot_view.h"
#include "proc_status.h"
#include "viewer_window.h"
#include "waveform_reader.h"

namespace {

// Lines like -3.141593 with a spike of 9 every million samples.
void WriteWaveform(const std::string &path, int64_t lines)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    uint32_t x = 1;
    for (int64_t i = 0; i < lines; ++i) {
        x = x * 1664525u + 1013904223u;
        if (i % 1000000 == 999)
            std::fputs("9\n", f);
        else
            std::fprintf(f, "%s%u.%06u\n", (x & 1) ? "-" : "", (x >> 8) % 5, (x >> 4) % 1000000);
    }
    std::fclose(f);
}

template <typename F>
double BestMs(int runs, F &&f)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    // The figures are those of the offscreen raster, with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int64_t samples = argc > 1 ? std::atoll(argv[1]) : int64_t(64) << 20;
    QTemporaryDir temporary;
    QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    std::string path = (folder + "/big.csv").toStdString();
    std::printf("writing %lld samples to %s\n", static_cast<long long>(samples), path.c_str());
    WriteWaveform(path, samples);

    // The window first, so that its own buffers are in the memory counted before the files.
    ViewerWindow window;
    window.resize(1600, 900);
    window.show();
    QApplication::processEvents();
    long baseKiB = ProcStatusKiB("VmRSS:");

    double readerMs = BestMs(3, [&] {
        std::unique_ptr<float[]> values;
        int32_t count;
        ReadWaveformFile(path.c_str(), values, count);
    });
    double openMs = BestMs(3, [&] {
        Outcome error;
        OpenWaveform(QString::fromStdString(path), error);
    });

    QElapsedTimer t;
    t.start();
    window.OpenFiles({QString::fromStdString(path)});
    double windowMs = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    long peakKiB = ProcStatusKiB("VmHWM:");
    const Waveform &w = *window.Current();
    double arrayMiB = w.count * 4.0 / (1 << 20), summaryMiB = w.summary.Bytes() / double(1 << 20);

    std::printf("open, the console's reader alone:            %8.0f ms\n", readerMs);
    std::printf("open, reader + summary + mean:               %8.0f ms (%+.0f%%)\n", openMs,
        100 * (openMs - readerMs) / readerMs);
    std::printf("open in the window, drawn:                   %8.0f ms\n", windowMs);
    std::printf("peak memory above the empty window's: %.0f MiB; float array %.0f MiB + summary %.0f MiB = %.0f MiB\n",
        (peakKiB - baseKiB) / 1024.0, arrayMiB, summaryMiB, arrayMiB + summaryMiB);

    PlotView *plot = window.Plot();
    std::printf("redraw of a %dx%d plot (%d columns), offscreen raster:\n", plot->width(), plot->height(),
        plot->axisRect()->width());
    // In the ±10 V range no sample clips; in ±0.01 V nearly all do, and the
    // 16-bit trace is drawn whole beside the samples'.
    for (int range : {0, 14}) {
        window.SetRangeIndex(range);
        std::printf(" %s\n", range ? "range ±0.01 V, clipped everywhere:" : "range ±10 V:");
        for (int64_t span :
            {int64_t(w.count), int64_t(w.count) / 64, int64_t(w.count) / 4096, int64_t(100000), int64_t(1000)}) {
            double best = 1e18, worst = 0, total = 0, fill = 0;
            for (int i = 0; i < 40; ++i) {
                // Pans across the file; the first view of each span starts at 1, so that it is drawn anew.
                int64_t begin = span >= w.count ? i % 2 : (w.count - span) * i / 40 + 1;
                QElapsedTimer r;
                r.start();
                plot->xAxis->setRange(plot->XOfIndex(begin), plot->XOfIndex(begin + span));
                fill += r.nsecsElapsed() / 1e6;
                plot->replot(QCustomPlot::rpImmediateRefresh);
                double ms = r.nsecsElapsed() / 1e6;
                best = std::min(best, ms);
                worst = std::max(worst, ms);
                total += ms;
            }
            std::printf("  view of %10lld samples: best %6.2f ms, mean %6.2f ms, worst %6.2f ms (of which %.2f ms "
                        "the plot's data)\n",
                static_cast<long long>(span), best, total / 40, worst, fill / 40);
        }
    }
    return 0;
}
