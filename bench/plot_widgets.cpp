// SPDX-License-Identifier: GPL-3.0-or-later
// Which plotting widget meets the viewer's redraw target (HACKING.md, at any
// zoom on 64 Mi samples): the same min/max summary feeds a QCustomPlot graph
// and a Qt Charts line series of the same size, and each redraw (the
// summary's columns, the widget's data, painting) is timed, best and worst
// of many at full view, at a 1000-sample view and at zoom levels between.
//
//   plot_widgets_benchmark [samples]      (default 64 Mi)
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <qcustomplot.h>
#include <vector>

#include "min_max_pyramid.h"

namespace {

constexpr int kWidth = 1600, kHeight = 700, kColumns = 1500;

struct Figures {
    double best = 1e9, worst = 0, total = 0;
    int runs = 0;
    void Add(double ms)
    {
        best = std::min(best, ms);
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
    }
};

// Fills points with two a column, minimum then maximum, for [begin, end).
void ColumnPoints(const MinMaxPyramid &summary, int64_t begin, int64_t end, std::vector<Extremes> &columns,
    const std::function<void(double, double, double)> &put)
{
    summary.Columns(begin, end, kColumns, columns);
    double width = static_cast<double>(end - begin) / kColumns;
    for (int c = 0; c < kColumns; ++c)
        if (!columns[c].Empty())
            put(begin + c * width, columns[c].min, columns[c].max);
}

// Times redraw(begin, end) over pans of a view of `span` samples.
Figures Measure(int64_t count, int64_t span, const std::function<void(int64_t, int64_t)> &redraw)
{
    Figures f;
    for (int i = 0; i < 40; ++i) {
        int64_t begin = span >= count ? 0 : (count - span) * i / 40;
        QElapsedTimer t;
        t.start();
        redraw(begin, std::min(count, begin + span));
        f.Add(t.nsecsElapsed() / 1e6);
    }
    return f;
}

void Print(const char *widget, int64_t span, const Figures &f)
{
    std::printf("%-12s view of %10lld samples: best %6.2f ms, mean %6.2f ms, worst %6.2f ms\n", widget,
        static_cast<long long>(span), f.best, f.total / f.runs, f.worst);
}

}  // namespace

int main(int argc, char **argv)
{
    // The figures are those of the offscreen raster, with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int64_t count = argc > 1 ? std::atoll(argv[1]) : int64_t(64) << 20;
    std::unique_ptr<float[]> samples(new float[count]);
    for (int64_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(5 * std::sin(i * 0.001) + ((i * 7919) % 1000 == 0 ? 3 : 0));
    MinMaxPyramid summary;
    summary.Build(samples.get(), count);
    std::vector<Extremes> columns;
    const int64_t spans[] = {count, count / 64, count / 4096, 100000, 1000};

    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    plot.addGraph();
    plot.graph(0)->setAntialiased(false);  // as Qt Charts draws by default
    plot.show();
    QVector<double> keys, values;
    auto customPlotRedraw = [&](int64_t begin, int64_t end) {
        keys.clear();
        values.clear();
        ColumnPoints(summary, begin, end, columns, [&](double x, double lo, double hi) {
            keys << x << x;
            values << lo << hi;
        });
        plot.graph(0)->setData(keys, values, true);
        plot.xAxis->setRange(begin, end);
        plot.yAxis->setRange(-9, 9);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    };

    QChart *chart = new QChart;
    auto *series = new QLineSeries;
    chart->addSeries(series);
    auto *x = new QValueAxis, *y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    chart->legend()->hide();
    QChartView view(chart);
    view.resize(kWidth, kHeight);
    view.show();
    QList<QPointF> points;
    auto chartsRedraw = [&](int64_t begin, int64_t end) {
        points.clear();
        ColumnPoints(summary, begin, end, columns,
            [&](double px, double lo, double hi) { points << QPointF(px, lo) << QPointF(px, hi); });
        series->replace(points);
        x->setRange(begin, end);
        y->setRange(-9, 9);
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    };

    QCoreApplication::processEvents();
    std::printf("%lld samples, %d columns (%d points) in a %dx%d widget, offscreen raster\n",
        static_cast<long long>(count), kColumns, 2 * kColumns, kWidth, kHeight);
    for (int64_t span : spans)
        Print("summary only", span,
            Measure(count, span, [&](int64_t begin, int64_t end) { summary.Columns(begin, end, kColumns, columns); }));
    for (int64_t span : spans)
        Print("QCustomPlot", span, Measure(count, span, customPlotRedraw));
    for (int64_t span : spans)
        Print("Qt Charts", span, Measure(count, span, chartsRedraw));
    return 0;
}
