// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's window on real files: what the plot shows, the figures
// beside it against a computation of the test's own, clipping against a
// range, and a file that cannot be read; and the program run for scripts.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "follow_window.h"
#include "label_text.h"
#include "plot_graphs.h"
#include "plot_view.h"
#include "viewer_window.h"

namespace {

// Writes the values one a line, as a tool writing a waveform would.
QString WriteValues(const QTemporaryDir &dir, const char *name, const std::vector<double> &values)
{
    QString path = dir.filePath(QString::fromLatin1(name));
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.precision(9);
    for (double v : values)
        out << v << "\n";
    return path;
}

// A square wave of ±1 V with half periods of 5000 samples, and one sample
// of 4 V in it.
constexpr int kSquareSamples = 200000, kSpikeAt = 123457;
std::vector<double> SquareWithSpike()
{
    std::vector<double> v(kSquareSamples);
    for (int i = 0; i < kSquareSamples; ++i)
        v[i] = (i / 5000) % 2 ? 1.0 : -1.0;
    v[kSpikeAt] = 4.0;
    return v;
}

// How many pixels of a trace's colour lie in columns [x0, x1] between the rows of two values.
int TracePixels(const QImage &image, PlotView *plot, int x0, int x1, double from, double to)
{
    int top = int(plot->yAxis->coordToPixel(to)), bottom = int(plot->yAxis->coordToPixel(from));
    int n = 0;
    for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x)
        for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y) {
            QColor c = image.pixelColor(x, y);
            n += c == GraphNamed(*plot, plot->CurrentWaveform()->name)->pen().color() ||
                c == GraphNamed(*plot, QStringLiteral("16-bit output"))->pen().color();
        }
    return n;
}

// The figure's number, without its unit.
double FigureValue(const ViewerWindow &w, const char *name)
{
    return LabelText(w, name).section(QLatin1Char(' '), 0, 0).toDouble();
}

struct Expected {
    int samples;
    float min, max;
    double mean, durationS;
    long outside;
};

// The figures, computed here from the values as written, read back as floats.
Expected Compute(const std::vector<double> &values, double clockUs, double low, double high)
{
    Expected e{int(values.size()), INFINITY, -INFINITY, 0, values.size() * clockUs / 1e6, 0};
    double sum = 0;
    for (double v : values) {
        std::ostringstream text;
        text.precision(9);
        text << v;
        float f = std::strtof(text.str().c_str(), nullptr);
        e.min = std::min(e.min, f);
        e.max = std::max(e.max, f);
        sum += f;
        e.outside += f < low || f > high;
    }
    e.mean = sum / values.size();
    return e;
}

std::vector<double> Ramp(int n, double from, double to)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = from + (to - from) * i / (n - 1);
    return v;
}

// The program's output for a script, its standard error and its status.
struct Run {
    QString out, err;
    int status;
};
Run RunViewer(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(TANDREL_VIEW), arguments);
    p.waitForFinished(60000);
    return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
        p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

// The window shown at the size it starts at, as on a screen.
bool Shown(QMainWindow &window)
{
    window.resize(1200, 700);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// The names in the legend, in its order.
QStringList LegendNames(const QCustomPlot *plot)
{
    QStringList names;
    for (int i = 0; i < plot->legend->itemCount(); ++i)
        if (auto *item = qobject_cast<QCPPlottableLegendItem *>(plot->legend->item(i)))
            names << item->plottable()->name();
    return names;
}

// Where the rows of a window's side panel lie, in the window: each label,
// box and button beside the plot that is shown.
std::vector<std::pair<QWidget *, QRect>> PanelRows(QMainWindow &window)
{
    auto *split = qobject_cast<QSplitter *>(window.centralWidget());
    std::vector<std::pair<QWidget *, QRect>> rows;
    for (QWidget *w : split->widget(1)->findChildren<QWidget *>())
        if (w->isVisibleTo(&window) &&
            (qobject_cast<QLabel *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                qobject_cast<QCheckBox *>(w) || qobject_cast<QListWidget *>(w) || qobject_cast<QPushButton *>(w)))
            rows.emplace_back(w, QRect(w->mapTo(&window, QPoint(0, 0)), w->size()));
    return rows;
}

}  // namespace

class TestViewer : public QObject {
    Q_OBJECT

private slots:
    void spikeShowsAtFullView()
    {
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(window.OpenFiles({WriteValues(dir, "square.csv", SquareWithSpike())}));
        PlotView *plot = window.Plot();
        QImage image = plot->toPixmap().toImage();

        // 200000 samples on some 900 columns: the one 4 V sample still reaches up to 4 V.
        int spikeX = int(plot->xAxis->coordToPixel(plot->XOfIndex(kSpikeAt)));
        QVERIFY(TracePixels(image, plot, spikeX - 2, spikeX + 2, 1.5, 3.9) > 0);
        // Where there is no spike, nothing is drawn above the square's 1 V.
        int elsewhere = int(plot->xAxis->coordToPixel(plot->XOfIndex(kSpikeAt - 40000)));
        QCOMPARE(TracePixels(image, plot, elsewhere - 2, elsewhere + 2, 1.5, 3.9), 0);
        QCOMPARE(LabelText(window, "max"), QStringLiteral("4 V"));

        // Zoomed into a stretch that holds no spike, the plot's top stays at
        // the square's (in the left half, away from the legend).
        plot->xAxis->setRange(plot->XOfIndex(10000), plot->XOfIndex(11000));
        plot->replot();
        image = plot->toPixmap().toImage();
        QCOMPARE(TracePixels(image, plot, 0, image.width() / 2, 1.5, 3.9), 0);
    }

    // A range chosen with the keyboard is in the caption at once, as a full
    // redraw would show it, with no pointer over the plot.
    void captionFollowsTheKeyboard()
    {
        QTemporaryDir dir;
        ViewerWindow window;
        QVERIFY(Shown(window));
        QVERIFY(window.OpenFiles({WriteValues(dir, "ramp.csv", Ramp(1000, -1, 1))}));
        PlotView *plot = window.Plot();
        QApplication::processEvents();
        QImage before = plot->grab().toImage();
        auto *range = window.findChild<QComboBox *>(QStringLiteral("range"));
        QVERIFY(range);
        range->setFocus();
        QTest::keyClick(range, Qt::Key_Down);
        QCOMPARE(range->currentIndex(), 1);
        QApplication::processEvents();
        QImage shown = plot->grab().toImage();
        plot->replot();
        QCOMPARE(shown, plot->grab().toImage());
        QVERIFY(shown != before);
    }

    // F5 reads the files again and keeps the legend as it was: the files,
    // then the 16-bit trace and the marks.
    void reloadKeepsTheLegend()
    {
        QTemporaryDir dir;
        ViewerWindow window;
        QVERIFY(Shown(window));
        QVERIFY(window.OpenFiles(
            {WriteValues(dir, "a.csv", Ramp(1000, -12, 12)), WriteValues(dir, "b.csv", Ramp(1000, 12, -12))}));
        QApplication::processEvents();
        QStringList names = LegendNames(window.Plot());
        QCOMPARE(names, QStringList({"a.csv", "b.csv", "16-bit output", "outside the range"}));
        QTest::keyClick(&window, Qt::Key_F5);
        QApplication::processEvents();
        QCOMPARE(LegendNames(window.Plot()), names);
    }

    // A window may be low, as a small screen has it, and the side panel's
    // rows keep their height, none over another: the panel scrolls instead.
    void sidePanelRowsApart_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("height");
        for (int height : {700, 520, 400}) {
            QTest::addRow("viewer, %d px", height) << false << height;
            QTest::addRow("live view, %d px", height) << true << height;
        }
    }

    void sidePanelRowsApart()
    {
        QFETCH(bool, live);
        QFETCH(int, height);
        QTemporaryDir dir;
        std::unique_ptr<QMainWindow> window;
        if (live)
            window = std::make_unique<FollowWindow>(dir.filePath("capture.csv"));
        else
            window = std::make_unique<ViewerWindow>();
        window->resize(1200, height);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (!live)
            QVERIFY(static_cast<ViewerWindow *>(window.get())->OpenFiles({WriteValues(dir, "a.csv", {1, 2, 3})}));
        QApplication::processEvents();
        QCOMPARE(window->height(), height);  // as on a low screen
        auto rows = PanelRows(*window);
        QVERIFY(rows.size() > 10);
        for (size_t i = 0; i < rows.size(); ++i) {
            auto [w, at] = rows[i];
            QString name =
                QStringLiteral("%1 \"%2\"")
                    .arg(QLatin1String(w->metaObject()->className()),
                        qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text().left(30) : w->objectName());
            QVERIFY2(at.height() >= w->minimumSizeHint().height(), qPrintable(name + QStringLiteral(" squeezed")));
            for (size_t j = i + 1; j < rows.size(); ++j)
                QVERIFY2(
                    !at.intersects(rows[j].second) || w->isAncestorOf(rows[j].first) || rows[j].first->isAncestorOf(w),
                    qPrintable(
                        name + QStringLiteral(" over ") + QLatin1String(rows[j].first->metaObject()->className())));
        }
    }

    // The wheel zooms about the cursor, R shows the whole again, and the
    // read-out follows the cursor with no button held; a dropped file opens.
    void mouseKeysAndDrops()
    {
        QTemporaryDir dir;
        ViewerWindow window;
        QVERIFY(Shown(window));
        QVERIFY(window.OpenFiles({WriteValues(dir, "ramp.csv", Ramp(1000, -1, 1))}));
        PlotView *plot = window.Plot();
        QCOMPARE(plot->xAxis->range(), QCPRange(0, 1000));

        QPoint middle = plot->axisRect()->rect().center();
        QWheelEvent wheel(middle, plot->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
        QVERIFY(plot->xAxis->range().size() < 1000);
        QVERIFY(plot->xAxis->range().contains(plot->xAxis->pixelToCoord(middle.x())));
        QTest::keyClick(&window, Qt::Key_R);
        QCOMPARE(plot->xAxis->range(), QCPRange(0, 1000));

        int x = int(plot->xAxis->coordToPixel(250.5));
        QTest::mouseMove(plot, QPoint(x, middle.y()));
        QVERIFY2(LabelText(window, "cursor").startsWith(QStringLiteral("index 250   time 0.25 s   value ")),
            qPrintable(LabelText(window, "cursor")));

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(WriteValues(dir, "dropped.csv", {1, 2, 3}))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &drop);
        QCOMPARE(window.FileCount(), 2);
        QCOMPARE(LabelText(window, "name"), QStringLiteral("dropped.csv"));
    }

    void figuresMatchAnIndependentComputation_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("clockUs");
        QTest::addColumn<int>("rangeIndex");
        QTest::addColumn<int>("rangeCode");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("square with a spike, ±10 V") << SquareWithSpike() << 1000.0 << 0 << 0 << -10.0 << 10.0;
        QTest::newRow("ramp -6 to 6 V, ±5 V, 10 µs") << Ramp(1001, -6, 6) << 10.0 << 1 << 1 << -5.0 << 5.0;
        QTest::newRow("ramp -1 to 12 V, 0 to 10 V") << Ramp(777, -1, 12) << 2.5 << 15 << 50 << 0.0 << 10.0;
        QTest::newRow("0.1 steps, 0 to 4.095 V") << Ramp(4097, 0, 4.096) << 1.0 << 17 << 52 << 0.0 << 4.095;
        QTest::newRow("current, 4 to 20 mA") << Ramp(300, 0, 24) << 333.0 << 29 << 101 << 4.0 << 20.0;
        QTest::newRow("1 to 5 V, one sample") << std::vector<double>{0.5} << 1e7 << 30 << 150 << 1.0 << 5.0;
    }

    void figuresMatchAnIndependentComputation()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, clockUs);
        QFETCH(int, rangeIndex);
        QFETCH(int, rangeCode);
        QFETCH(double, low);
        QFETCH(double, high);
        QTemporaryDir dir;
        QString path = WriteValues(dir, "wave.csv", values);
        Expected e = Compute(values, clockUs, low, high);

        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({path}));
        window.SetClockUs(clockUs);
        window.SetRangeIndex(rangeIndex);
        QCOMPARE(LabelText(window, "samples").toInt(), e.samples);
        QCOMPARE(float(FigureValue(window, "min")), e.min);
        QCOMPARE(float(FigureValue(window, "max")), e.max);
        QVERIFY(std::abs(FigureValue(window, "mean") - e.mean) <= 1e-7 * std::max(1.0, std::abs(e.mean)));
        QCOMPARE(FigureValue(window, "duration"), e.durationS);
        QCOMPARE(LabelText(window, "outside").toLong(), e.outside);

        // The same figures for a script.
        Run run =
            RunViewer({"--stats", "--clock", QString::number(clockUs), "--range", QString::number(rangeCode), path});
        QCOMPARE(run.status, 0);
        QMap<QString, QString> printed;
        for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            printed[line.section(QStringLiteral(": "), 0, 0)] = line.section(QStringLiteral(": "), 1);
        for (const char *key : {"duration_s", "max", "mean", "min", "outside", "samples"})
            QVERIFY2(printed.contains(key), key);
        QCOMPARE(printed["samples"].toInt(), e.samples);
        QCOMPARE(printed["min"].toFloat(), e.min);
        QCOMPARE(printed["max"].toFloat(), e.max);
        QVERIFY(std::abs(printed["mean"].toDouble() - e.mean) <= 1e-7 * std::max(1.0, std::abs(e.mean)));
        QCOMPARE(printed["duration_s"].toDouble(), e.durationS);
        QCOMPARE(printed["outside"].toLong(), e.outside);
    }

    // A ramp from -6 to 6 V in the ±5 V range: the samples beyond ±5 V are
    // counted and marked, and the 16-bit trace holds at the range's ends.
    void clippingAgainstTheRange()
    {
        QTemporaryDir dir;
        std::vector<double> ramp = Ramp(1201, -6, 6);  // steps of 0.01 V
        ViewerWindow window;
        window.resize(1600, 700);
        window.show();
        QVERIFY(window.OpenFiles({WriteValues(dir, "ramp.csv", ramp)}));
        QCOMPARE(LabelText(window, "outside"), QStringLiteral("0"));  // ±10 V holds it all

        window.SetRangeIndex(1);
        QCOMPARE(LabelText(window, "outside").toLong(), Compute(ramp, 1000, -5, 5).outside);
        QVERIFY(LabelText(window, "outside").toLong() > 190);

        // Zoomed in to a few pixels a sample: a mark on each one outside, none inside.
        PlotView *plot = window.Plot();
        plot->xAxis->setRange(plot->XOfIndex(0), plot->XOfIndex(300));
        QVERIFY(plot->axisRect()->width() >= 4 * 300);
        QCPGraph *marks = GraphNamed(*plot, QStringLiteral("outside the range"));
        QCOMPARE(marks->dataCount(), 100);  // -6 V to -5.01 V
        for (auto it = marks->data()->constBegin(); it != marks->data()->constEnd(); ++it)
            QVERIFY(std::abs(it->value) > 5);

        // The trace is the converter's: the nearest of 65536 codes from -5 V
        // in steps of 10/65536 V, clamped. It is drawn where it departs from
        // the samples by a visible amount: here, where they clip.
        auto output = [&](int i) {
            float sample = std::strtof(QByteArray::number(ramp[i], 'g', 9).constData(), nullptr);
            return -5 +
                std::clamp(std::nearbyint((double(sample) + 5) / (10.0 / 65536)), 0.0, 65535.0) * (10.0 / 65536);
        };
        QCPGraph *trace = GraphNamed(*plot, QStringLiteral("16-bit output"));
        QSet<int> drawn;  // samples whose output is drawn
        for (auto it = trace->data()->constBegin(); it != trace->data()->constEnd(); ++it) {
            if (std::isnan(it->value))
                continue;
            int i = int(std::lround(it->key));
            QVERIFY2(it->value == output(i) || it->value == output(i - 1), qPrintable(QString::number(i)));
            QCOMPARE(it->value, -5.0);
            if (i < 100)
                drawn.insert(i);
        }
        QCOMPARE(drawn.size(), 100);

        // At the far end, the top of the range: the highest code is a step below +5 V.
        plot->xAxis->setRange(plot->XOfIndex(1100), plot->XOfIndex(1201));
        for (auto it = trace->data()->constBegin(); it != trace->data()->constEnd(); ++it)
            if (!std::isnan(it->value))
                QCOMPARE(it->value, 5 - 10.0 / 65536);
        QVERIFY(trace->dataCount() > 100);
    }

    void unreadableFileLeavesThePlot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.csv";
        QTest::newRow("a folder") << "folder";
    }

    void unreadableFileLeavesThePlot()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({WriteValues(dir, "ramp.csv", Ramp(500, -1, 1))}));
        int drawn = GraphNamed(*window.Plot(), QStringLiteral("ramp.csv"))->dataCount();

        QVERIFY(!window.OpenFiles({dir.filePath(name)}));
        // A folder may be refused when opened or when read: either way the message names it.
        QVERIFY2(window.Message().contains(QRegularExpression(QStringLiteral("^Cannot (open|read) %1: ").arg(name))),
            qPrintable(window.Message()));
        QCOMPARE(window.FileCount(), 1);
        QCOMPARE(LabelText(window, "name"), QStringLiteral("ramp.csv"));
        QCOMPARE(LabelText(window, "samples"), QStringLiteral("500"));
        QCOMPARE(GraphNamed(*window.Plot(), QStringLiteral("ramp.csv"))->dataCount(), drawn);

        // And for a script: a clear message and a status that is not 0, and no picture.
        for (const QStringList &arguments : {QStringList{"--stats", dir.filePath(name)},
                 QStringList{"--export", dir.filePath("out.png"), dir.filePath(name)}}) {
            Run run = RunViewer(arguments);
            QCOMPARE(run.status, 66);
            QVERIFY2(
                run.err.startsWith(QStringLiteral("tandrel-view: %1: ").arg(dir.filePath(name))), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
        QVERIFY(!QFile::exists(dir.filePath("out.png")));
    }

    void exportsWithoutAWindow()
    {
        QTemporaryDir dir;
        QString wave = WriteValues(dir, "square.csv", SquareWithSpike());
        Run png = RunViewer({"--export", dir.filePath("plot.png"), "--size", "640x480", wave});
        QCOMPARE(png.status, 0);
        QImage image(dir.filePath("plot.png"));
        QCOMPARE(image.size(), QSize(640, 480));
        Run svg = RunViewer({"--export", dir.filePath("plot.svg"), "--size", "800x400", wave});
        QCOMPARE(svg.status, 0);
        QSvgRenderer drawing(dir.filePath("plot.svg"));
        QVERIFY(drawing.isValid());
        QCOMPARE(drawing.viewBox(), QRect(0, 0, 800, 400));

        Run wrong = RunViewer({"--export", dir.filePath("plot.gif"), wave});
        QCOMPARE(wrong.status, 64);
        QVERIFY(wrong.err.contains(QStringLiteral(".png or .svg")));
        QVERIFY(!QFile::exists(dir.filePath("plot.gif")));
        QCOMPARE(RunViewer({"--stats", "--range", "15", wave}).status, 64);  // not a range code
    }
};

QTEST_MAIN(TestViewer)
#include "test_viewer.moc"
