// SPDX-License-Identifier: GPL-3.0-or-later
// The plot's pixels against the samples: each pixel column of the trace, in
// the window and in an export, must reach from the least to the greatest of
// the samples that fall in it, as a scan of every sample here finds them,
// with no gap in it and none between columns.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "label_text.h"
#include "plot_graphs.h"
#include "plot_view.h"
#include "viewer_window.h"

namespace {

enum class Signal { Sine, Ramp, Spike };

}  // namespace

Q_DECLARE_METATYPE(Signal)

namespace {

// Lines of text as given, one value a line.
QString WriteText(const QTemporaryDir &dir, const QStringList &lines)
{
    QFile file(dir.filePath(QStringLiteral("text.csv")));
    file.open(QIODevice::WriteOnly);
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
    return file.fileName();
}

// Whether any pixel of this colour lies in the rectangle.
bool Holds(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x)
        for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The program's own --export of the file at this size.
QImage ExportByProgram(const QTemporaryDir &dir, const QString &wave, QSize size)
{
    QProcess program;
    QString out = dir.filePath(QStringLiteral("out.png"));
    program.start(QStringLiteral(TANDREL_VIEW),
        {QStringLiteral("--export"), out, QStringLiteral("--size"),
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), wave});
    if (!program.waitForFinished(60000) || program.exitCode() != 0)
        return {};
    return QImage(out);
}

// A sine of ±5 V with a period of 64 samples, perColumn periods to each of
// `columns` pixel columns; a ramp from -5 to 5 V; or 0 V with one sample of
// 4 V at `at` (a fraction of the length).
std::vector<float> Make(Signal signal, int columns, int perColumn, double at)
{
    constexpr int kPeriod = 64;
    std::vector<float> v(size_t(columns) * perColumn * kPeriod);
    for (size_t i = 0; i < v.size(); ++i) {
        if (signal == Signal::Sine)
            v[i] = float(5 * std::sin(2 * M_PI * double(i % kPeriod) / kPeriod));
        else if (signal == Signal::Ramp)
            v[i] = float(-5 + 10.0 * double(i) / double(v.size() - 1));
        else
            v[i] = 0;
    }
    if (signal == Signal::Spike)
        v[std::min(v.size() - 1, size_t(at * double(v.size())))] = 4;
    return v;
}

// A file of the signal's extremes alone: the plot's width is then the
// signal's, with the same labels on the value axis.
std::vector<float> Probe(Signal signal)
{
    return signal == Signal::Spike ? std::vector<float>{0, 4} : std::vector<float>{-5, 5};
}

// Checks every pixel column of the plot's area in the image against the
// samples whose index falls in it, with the plot's axes as they were drawn.
// A sample within a millionth of a pixel of a column's edge may count for
// either column. `band`: every column must also reach from -5 V to 5 V.
void CheckColumns(const QImage &image, PlotView *plot, const std::vector<float> &v, bool band, const char *what,
    const QString &name = QStringLiteral("wave.csv"), int slack = 1)
{
    QColor trace = GraphNamed(*plot, name)->pen().color();
    QRect area = plot->axisRect()->rect();
    QCPRange keys = plot->xAxis->range();
    int width = area.width();
    std::vector<float> mustMin(width, INFINITY), mustMax(width, -INFINITY), mayMin(width, INFINITY),
        mayMax(width, -INFINITY);
    auto take = [](std::vector<float> &lo, std::vector<float> &hi, int p, float value) {
        lo[p] = std::min(lo[p], value);
        hi[p] = std::max(hi[p], value);
    };
    for (size_t i = 0; i < v.size(); ++i) {
        double at = (double(i) - keys.lower) / keys.size() * width;
        int p = int(std::floor(at));
        bool edge = std::abs(at - std::round(at)) < 1e-6;
        if (edge && std::round(at) - 1 >= 0 && std::round(at) - 1 < width)
            take(mayMin, mayMax, int(std::round(at)) - 1, v[i]);
        if (edge && std::round(at) >= 0 && std::round(at) < width)
            take(mayMin, mayMax, int(std::round(at)), v[i]);
        if (p >= 0 && p < width) {
            take(mayMin, mayMax, p, v[i]);
            if (!edge)
                take(mustMin, mustMax, p, v[i]);
        }
    }
    auto row = [&](double value) { return plot->yAxis->coordToPixel(value); };
    int checked = 0, lastTop = -1, lastBottom = -1;
    for (int p = 0; p < width; ++p) {
        int x = area.left() + p;
        // The value axis's line is drawn over the first column.
        // The value axis and its ticks are drawn over the first few columns.
        if (mayMin[p] > mayMax[p] || p <= std::max(plot->yAxis->tickLengthIn(), plot->yAxis->subTickLengthIn()))
            continue;
        int top = -1, bottom = -1, drawn = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y) == trace) {
                if (top < 0)
                    top = y;
                bottom = y;
                ++drawn;
            }
        QString where = QStringLiteral("%1: column %2 (x %3) of %4, samples %5 to %6 V, drawn rows %7 to %8")
                            .arg(QLatin1String(what))
                            .arg(p)
                            .arg(x)
                            .arg(width)
                            .arg(mayMin[p])
                            .arg(mayMax[p])
                            .arg(top)
                            .arg(bottom);
        QVERIFY2(top >= 0, qPrintable(where));
        QVERIFY2(drawn == bottom - top + 1, qPrintable(where + QStringLiteral(": a gap in the column")));
        // Rows grow downwards: the greatest value is the top row. A column may reach further
        // only to meet a neighbour that lies wholly above or below it.
        bool sure = mustMin[p] <= mustMax[p];
        double least = mayMin[p], greatest = mayMax[p];
        for (int q : {p - 1, p + 1})
            if (q >= 0 && q < width && mayMin[q] <= mayMax[q]) {
                least = std::min<double>(least, mayMax[q]);
                greatest = std::max<double>(greatest, mayMin[q]);
            }
        QVERIFY2(top >= row(greatest) - slack && top <= row(sure ? mustMax[p] : mayMin[p]) + slack, qPrintable(where));
        QVERIFY2(
            bottom <= row(least) + slack && bottom >= row(sure ? mustMin[p] : mayMax[p]) - slack, qPrintable(where));
        if (band)
            QVERIFY2(top <= row(5) + 1 && bottom >= row(-5) - 1, qPrintable(where + QStringLiteral(": short of ±5 V")));
        if (lastTop >= 0)
            QVERIFY2(top <= lastBottom + 1 && bottom >= lastTop - 1,
                qPrintable(where +
                    QStringLiteral(": apart from the column before, rows %1 to %2").arg(lastTop).arg(lastBottom)));
        lastTop = top;
        lastBottom = bottom;
        ++checked;
    }
    QVERIFY2(checked >= width - 10, what);
}

// The number a tick label shows: "250", "-0.5", "9.999995·10³⁷".
double LabelValue(const QString &label)
{
    const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    qsizetype times = label.indexOf(QStringLiteral("·10"));
    if (times < 0)
        return label.toDouble();
    QString exponent;
    for (QChar c : label.mid(times + 3))
        exponent += c == QChar(0x207B) ? QStringLiteral("-") : QString::number(superscripts.indexOf(c));
    return label.left(times).toDouble() * std::pow(10.0, exponent.toInt());
}

// Every tick's label differs from the others and reads as the tick's value,
// to within a hundredth of the step between ticks.
void CheckTickLabels(QCPAxis *axis, const char *which)
{
    QVector<double> ticks = axis->tickVector();
    QVector<QString> labels = axis->tickVectorLabels();
    QVERIFY2(ticks.size() >= 3, which);
    double step = ticks[1] - ticks[0];
    for (int i = 0; i < ticks.size(); ++i) {
        QString what = QStringLiteral("%1 axis: tick %2 at %3 labelled %4")
                           .arg(QLatin1String(which))
                           .arg(i)
                           .arg(ticks[i], 0, 'g', 17)
                           .arg(labels[i]);
        QVERIFY2(std::abs(LabelValue(labels[i]) - ticks[i]) <= 0.01 * step, qPrintable(what));
        for (int j = 0; j < i; ++j)
            QVERIFY2(labels[j] != labels[i], qPrintable(what + QStringLiteral(", as tick %1").arg(j)));
    }
}

// Runs Python code that numpy, wave or csv serve, in folder (sys.argv[1]).
bool RunPython(const QString &code, const QString &folder)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral(TANDREL_PYTHON), {QStringLiteral("-c"), code, folder});
    return python.waitForFinished(60000) && python.exitCode() == 0;
}

// A channel of the interleaved float32 values at path.
std::vector<float> ChannelOf(const QString &path, int channel, int channels)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    std::vector<float> v(size_t(bytes.size()) / sizeof(float) / size_t(channels));
    for (size_t i = 0; i < v.size(); ++i)
        std::memcpy(&v[i], bytes.constData() + (i * size_t(channels) + size_t(channel)) * sizeof(float), sizeof(float));
    return v;
}

// Whether the trace's colour lies in pixel column x of the plot's area.
bool Traced(const QImage &image, const QRect &area, int x, const QColor &colour)
{
    return Holds(image, QRect(x, area.top() + 1, 1, area.height() - 2), colour);
}

}  // namespace

class TestPlotPixels : public QObject {
    Q_OBJECT

private slots:
    void columnsSpanTheirSamples_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Signal>("signal");
        QTest::addColumn<int>("perColumn");  // sine periods, or 64 samples, a column at full view
        QTest::addColumn<double>("at");      // where the spike is
        QTest::newRow("sine, 1200x700, 3 periods a column") << QSize(1200, 700) << Signal::Sine << 3 << 0.0;
        QTest::newRow("sine, 1280x720, 1 period a column") << QSize(1280, 720) << Signal::Sine << 1 << 0.0;
        QTest::newRow("sine, 641x480, 5 periods a column") << QSize(641, 480) << Signal::Sine << 5 << 0.0;
        QTest::newRow("sine, 1917x1003, 2 periods a column") << QSize(1917, 1003) << Signal::Sine << 2 << 0.0;
        QTest::newRow("ramp, 1200x700") << QSize(1200, 700) << Signal::Ramp << 7 << 0.0;
        QTest::newRow("ramp, 803x333") << QSize(803, 333) << Signal::Ramp << 3 << 0.0;
        QTest::newRow("spike at the start") << QSize(1000, 600) << Signal::Spike << 4 << 0.0;
        QTest::newRow("spike at a third") << QSize(1000, 600) << Signal::Spike << 4 << 1 / 3.0;
        QTest::newRow("spike in the middle") << QSize(1000, 600) << Signal::Spike << 4 << 0.5;
        QTest::newRow("spike at the end") << QSize(1000, 600) << Signal::Spike << 4 << 1.0;
    }

    // In the window: as opened, after R, and zoomed to a stretch with edges
    // between samples.
    void columnsSpanTheirSamples()
    {
        QFETCH(QSize, size);
        QFETCH(Signal, signal);
        QFETCH(int, perColumn);
        QFETCH(double, at);
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The plot's width with these values' labels, for whole periods to a column.
        QVERIFY(window.OpenFiles({WriteSamples(dir, "wave.csv", Probe(signal))}));
        int columns = window.Plot()->axisRect()->width();
        std::vector<float> v = Make(signal, columns, perColumn, at);
        QVERIFY(window.OpenFiles({WriteSamples(dir, "wave.csv", v)}));
        PlotView *plot = window.Plot();
        QCOMPARE(plot->axisRect()->width(), columns);
        QApplication::processEvents();
        CheckColumns(plot->grab().toImage(), plot, v, signal == Signal::Sine, "as opened");
        QTest::keyClick(&window, Qt::Key_R);
        QApplication::processEvents();
        CheckColumns(plot->grab().toImage(), plot, v, signal == Signal::Sine, "after R");
        plot->xAxis->setRange(v.size() * 0.3 + 0.37, v.size() * 0.61 + 0.11);
        plot->replot();
        CheckColumns(plot->grab().toImage(), plot, v, false, "zoomed in");
    }

    void exportSpansTheSamples_data() { columnsSpanTheirSamples_data(); }

    // The program's --export, and the same export in this process to know
    // where it put the axes: the two pictures are the same.
    void exportSpansTheSamples()
    {
        QFETCH(QSize, size);
        QFETCH(Signal, signal);
        QFETCH(int, perColumn);
        QFETCH(double, at);
        QTemporaryDir dir;
        ViewerWindow probe;
        QVERIFY(probe.OpenFiles({WriteSamples(dir, "wave.csv", Probe(signal))}));
        probe.Plot()->resize(size);
        probe.Plot()->ResetView();
        QVERIFY(probe.ExportPlot(dir.filePath(QStringLiteral("probe.png"))));
        std::vector<float> v = Make(signal, probe.Plot()->axisRect()->width(), perColumn, at);
        QString wave = WriteSamples(dir, "wave.csv", v);

        ViewerWindow window;
        QVERIFY(window.OpenFiles({wave}));
        window.Plot()->resize(size);
        window.Plot()->ResetView();
        QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("here.png"))));
        QImage here(dir.filePath(QStringLiteral("here.png")));
        CheckColumns(here, window.Plot(), v, signal == Signal::Sine, "exported here");

        QImage exported = ExportByProgram(dir, wave, size);
        QCOMPARE(exported.size(), size);
        QCOMPARE(exported.convertToFormat(here.format()), here);
    }

    void ticksTellApartWhatTheyMark_data()
    {
        QTest::addColumn<double>("base");  // the values: base times (1 + wobble sin)
        QTest::addColumn<double>("wobble");
        QTest::addColumn<double>("from");  // the sample indices in view, or NaN for all
        QTest::addColumn<double>("to");
        QTest::newRow("almost flat at 1e38") << 1e38 << 1e-6 << double(NAN) << double(NAN);
        QTest::newRow("almost flat at -3e38") << -3e38 << 3e-7 << double(NAN) << double(NAN);
        QTest::newRow("a sine of 1 V") << 1.0 << 1.0 << double(NAN) << double(NAN);
        QTest::newRow("sample 67108860 on") << 1.0 << 1.0 << 67108860.0 << 67108870.0;
    }

    // In the window and in the program's export alike.
    void ticksTellApartWhatTheyMark()
    {
        QFETCH(double, base);
        QFETCH(double, wobble);
        QFETCH(double, from);
        QFETCH(double, to);
        QTemporaryDir dir;
        std::vector<float> v(1000);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(base * (1 + wobble * std::sin(double(i) / 50)));
        QString wave = WriteSamples(dir, "wave.csv", v);
        QSize size(800, 400);
        ViewerWindow window;
        QVERIFY(window.OpenFiles({wave}));
        PlotView *plot = window.Plot();
        plot->resize(size);
        plot->ResetView();
        if (!std::isnan(from))
            plot->xAxis->setRange(from, to);
        QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("here.png"))));
        CheckTickLabels(plot->xAxis, "x");
        CheckTickLabels(plot->yAxis, "y");
        if (std::isnan(from)) {
            QImage here(dir.filePath(QStringLiteral("here.png")));
            QCOMPARE(ExportByProgram(dir, wave, size).convertToFormat(here.format()), here);
        }
    }

    void eachChannelATraceOfItsOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");  // as --format asks for it
        QTest::addColumn<QString>("code");    // writes name, and the values interleaved as float32 in values.f32
        const char *values = "import numpy as np, sys, os\n"
                             "os.chdir(sys.argv[1])\n"
                             "k = np.arange(20000)\n"
                             "v = np.stack([-0.6 + 0.6 * c + 0.25 * np.sin(2 * np.pi * k / (64 + 30 * c))\n"
                             "              for c in range(3)], axis=1)\n";
        QTest::newRow("a 2-D .npy") << "wave.npy"
                                    << "auto"
                                    << QString::fromLatin1(values) +
                "v = v.astype('<f4')\nnp.save('wave.npy', v)\nv.tofile('values.f32')\n";
        QTest::newRow("CSV columns") << "wave.csv"
                                     << "csv"
                                     << QString::fromLatin1(values) +
                "import csv\nv = v.astype('<f4')\n"
                "with open('wave.csv', 'w', newline='') as f:\n"
                "    w = csv.writer(f)\n    w.writerow(['out A', 'out B', 'out C'])\n"
                "    w.writerows([[repr(float(x)) for x in row] for row in v])\n"
                "v.tofile('values.f32')\n";
        QTest::newRow("a WAV of three channels") << "wave.wav"
                                                 << "auto"
                                                 << QString::fromLatin1(values) +
                "import wave\ncodes = np.round(v * 32767).astype('<i2')\n"
                "with wave.open('wave.wav', 'wb') as w:\n"
                "    w.setnchannels(3)\n    w.setsampwidth(2)\n    w.setframerate(48000)\n"
                "    w.writeframes(codes.tobytes())\n"
                "(codes / 32768).astype('<f4').tofile('values.f32')\n";
    }

    // A file of several channels shows each as a trace of its own, named in
    // the legend; each, made the current one, spans its own samples in every
    // pixel column, and the program's export draws the same picture.
    void eachChannelATraceOfItsOwn()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, code);
        QTemporaryDir dir;
        QVERIFY(RunPython(code, dir.path()));
        QSize size(1000, 600);
        ViewerWindow window;
        WaveFormat asked = WaveFormat::Auto;
        QVERIFY(ParseFormatName(format.toStdString(), asked));
        window.SetFormat(asked);
        QVERIFY2(window.OpenFiles({dir.filePath(name)}), qPrintable(window.Message()));
        QCOMPARE(window.FileCount(), 3);
        PlotView *plot = window.Plot();
        plot->resize(size);
        plot->ResetView();
        QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("here.png"))));
        QImage here(dir.filePath(QStringLiteral("here.png")));
        QProcess program;
        program.start(QStringLiteral(TANDREL_VIEW),
            {"--export", dir.filePath("out.png"), "--size", "1000x600", "--format", format, dir.filePath(name)});
        QVERIFY(program.waitForFinished(60000) && program.exitCode() == 0);
        QCOMPARE(QImage(dir.filePath("out.png")).convertToFormat(here.format()), here);
        auto *list = window.findChild<QListWidget *>();
        for (int c = 0; c < 3; ++c) {
            list->setCurrentRow(c);
            QCOMPARE(window.Current(), window.WaveformAt(c));
            QString trace = window.WaveformAt(c)->name;
            QVERIFY2(trace.startsWith(name + QStringLiteral(": ")), qPrintable(trace));
            std::vector<float> v = ChannelOf(dir.filePath("values.f32"), c, 3);
            QCOMPARE(window.WaveformAt(c)->count, int32_t(v.size()));
            QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("current.png"))));
            QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("current.png"))));
            {
                ViewerWindow one;
                QVERIFY(one.OpenFiles({WriteSamples(dir, "wave.csv", v)}));
                one.Plot()->resize(size);
                one.Plot()->ResetView();
                QVERIFY(one.ExportPlot(dir.filePath("one.png")));
                CheckColumns(QImage(dir.filePath("one.png")), one.Plot(), v, false, "alone");
            }
            QImage(dir.filePath(QStringLiteral("current.png")))
                .copy(85, 170, 16, 50)
                .scaled(160, 500)
                .save(QStringLiteral("/tmp/vt/crop%1.png").arg(c));
            // Within two pixels more: the other traces, drawn lighter, take part in the painter's rounding.
            CheckColumns(
                QImage(dir.filePath(QStringLiteral("current.png"))), plot, v, false, qPrintable(trace), trace, 3);
        }
    }

    void captureGapsBreakTheTrace_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("boards");  // writing to the one capture, each line naming its board
        QTest::newRow("one channel") << 1 << 1;
        QTest::newRow("two channels") << 2 << 1;
        QTest::newRow("two boards") << 1 << 2;
    }

    // A capture whose writer lost 500 scans: they count in the samples and
    // the duration, and no trace is drawn across them, in the window and by
    // the program; each channel of each board a trace of its own.
    void captureGapsBreakTheTrace()
    {
        QFETCH(int, channels);
        QFETCH(int, boards);
        QTemporaryDir dir;
        // As the board writes it: value, scan, due time, code (, channel (, board)); the gap line where scans
        // 1000 to 1499 were.
        QVERIFY(RunPython(QStringLiteral("import sys, os, math\n"
                                         "n, nb = %1, %2\n"
                                         "with open(os.path.join(sys.argv[1], 'capture.csv'), 'w') as f:\n"
                                         "    for k in range(3000):\n"
                                         "        for b in range(nb):\n"
                                         "            board = ', board QAN00%d' % b if nb > 1 else ''\n"
                                         "            if k == 1000:\n"
                                         "                f.write('# gap: %d samples lost from index 1000%s%s\\n'\n"
                                         "                        % (500 * n, ', channel 0' if n > 1 else '', board))\n"
                                         "            if 1000 <= k < 1500:\n"
                                         "                continue\n"
                                         "            for c in range(n):\n"
                                         "                v = 2 * (c + b) + math.sin(k / 40)\n"
                                         "                f.write('%.9g,%d,%d,%d' % (v, k, k * 100, 32768))\n"
                                         "                f.write((',%d' % c if n > 1 or nb > 1 else '') +\n"
                                         "                        (',QAN00%d' % b if nb > 1 else '') + '\\n')\n")
                              .arg(channels)
                              .arg(boards),
            dir.path()));
        QString capture = dir.filePath(QStringLiteral("capture.csv"));
        QProcess stats;
        stats.start(QStringLiteral(TANDREL_VIEW), {"--stats", "--clock", "100", capture});
        QVERIFY(stats.waitForFinished(60000) && stats.exitCode() == 0);
        QByteArray printed = stats.readAllStandardOutput();
        for (const char *line : {"\nsamples: 3000\n", "\nduration_s: 0.3\n", "\nlost: 500\n"})
            QVERIFY2(printed.contains(line), printed.constData());

        ViewerWindow window;
        window.SetClockUs(100);
        QVERIFY2(window.OpenFiles({capture}), qPrintable(window.Message()));
        QCOMPARE(window.FileCount(), channels * boards);
        if (boards > 1)
            QCOMPARE(window.WaveformAt(1)->name, QStringLiteral("capture.csv: QAN001 channel 0"));
        QCOMPARE(LabelText(window, "samples"), QStringLiteral("3000"));
        QCOMPARE(LabelText(window, "duration"), QStringLiteral("0.3 s"));
        PlotView *plot = window.Plot();
        plot->resize(1000, 600);
        plot->ResetView();
        QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("here.png"))));
        QImage here(dir.filePath(QStringLiteral("here.png")));
        QProcess program;
        program.start(QStringLiteral(TANDREL_VIEW),
            {"--export", dir.filePath("out.png"), "--size", "1000x600", "--clock", "100", capture});
        QVERIFY(program.waitForFinished(60000) && program.exitCode() == 0);
        QCOMPARE(QImage(dir.filePath("out.png")).convertToFormat(here.format()), here);
        QRect area = plot->axisRect()->rect();
        for (int c = 0; c < channels * boards; ++c) {
            QColor colour = GraphNamed(*plot, window.WaveformAt(c)->name)->pen().color();
            if (c != 0)
                continue;  // the other channels are drawn lighter than the current one
            int from = int(std::ceil(plot->xAxis->coordToPixel(1000))) + 2;
            int to = int(std::floor(plot->xAxis->coordToPixel(1500))) - 2;
            for (int x = from; x <= to; ++x)
                QVERIFY2(!Traced(here, area, x, colour), qPrintable(QStringLiteral("drawn at column %1").arg(x)));
            QVERIFY(Traced(here, area, from - 6, colour));
            QVERIFY(Traced(here, area, to + 6, colour));
        }
    }

    void infinitiesAtTheEdge_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("low");  // the finite extremes
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("above");  // samples of +inf, marked at the top
        QTest::addColumn<int>("below");
        QTest::newRow("an infinity between 5 and -2") << QStringList{"5", "1e39", "-2"} << -2.0 << 5.0 << 1 << 0;
        QTest::newRow("near the float's limits") << QStringList{"0", "3e38", "-3e38", "0"} << -3e38 << 3e38 << 0 << 0;
        QTest::newRow("both infinities in a long sine") << [] {
            QStringList lines;
            for (int i = 0; i < 200000; ++i)
                lines << QString::number(std::sin(2 * M_PI * i / 1000), 'g', 9);
            lines[50000] = "-1e40";
            lines[150000] = "1e39";
            lines[150001] = "1e300";
            return lines;
        }() << -1.0 << 1.0 << 2 << 1;
    }

    // The finite samples are drawn to a scale of their own, in the window and
    // in an export, and each infinity is marked at the top or bottom edge.
    void infinitiesAtTheEdge()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, above);
        QFETCH(int, below);
        QTemporaryDir dir;
        QString wave = WriteText(dir, lines);
        QSize size(900, 500);
        ViewerWindow window;
        QVERIFY(window.OpenFiles({wave}));
        QCOMPARE(LabelText(window, "infinite").section(QLatin1Char(' '), 0, 0).toInt(), above + below);
        window.Plot()->resize(size);
        window.Plot()->ResetView();
        QVERIFY(window.ExportPlot(dir.filePath(QStringLiteral("here.png"))));
        QImage image(dir.filePath(QStringLiteral("here.png")));
        QCOMPARE(ExportByProgram(dir, wave, size).convertToFormat(image.format()), image);

        PlotView *plot = window.Plot();
        QCPRange values = plot->yAxis->range();
        QVERIFY2(values.lower < low && values.upper > high && values.size() < 1.2 * (high - low),
            qPrintable(QStringLiteral("%1 to %2").arg(values.lower).arg(values.upper)));
        QRect area = plot->axisRect()->rect();
        QColor trace = GraphNamed(*plot, QStringLiteral("text.csv"))->pen().color();
        for (double v : {low, high}) {
            int y = int(plot->yAxis->coordToPixel(v));
            QVERIFY2(Holds(image, QRect(area.left() + 8, y - 1, area.width() - 8, 3), trace),
                qPrintable(QString::number(v)));
        }
        // Each infinity's mark lies at the edge above or below its own sample.
        QColor mark = GraphNamed(*plot, QStringLiteral("outside the range"))->scatterStyle().pen().color();
        for (int i = 0; i < lines.size(); ++i) {
            float v = std::strtof(lines[i].toLatin1().constData(), nullptr);
            if (!std::isinf(v))
                continue;
            int x = int(plot->xAxis->coordToPixel(plot->XOfIndex(i + 0.5)));
            QRect edge(x - 6, v > 0 ? area.top() : area.bottom() - 8, 13, 9);
            QVERIFY2(Holds(image, edge, mark), qPrintable(QStringLiteral("line %1").arg(i + 1)));
        }
    }
};

QTEST_MAIN(TestPlotPixels)
#include "test_plot_pixels.moc"
