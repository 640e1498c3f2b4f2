// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring in the viewer's window: the figures of the samples in view
// against a computation of the test's own, the cursors placed by click and
// by key, the crosshair's reading of whichever trace is under the pointer,
// the legend, the keys that zoom and pan, and an export's name and the text
// it carries, read back from the files written.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <vector>

#include "files.h"
#include "label_text.h"
#include "plot_view.h"
#include "viewer_window.h"

namespace {

bool Near(double a, double b, double relative, double absolute = 0)
{
    return std::abs(a - b) <= std::max(absolute, relative * std::abs(b));
}

enum class Shape { Sine, Square, Flat };

}  // namespace

Q_DECLARE_METATYPE(Shape)

class TestMeasure : public QObject {
    Q_OBJECT

    // A home standing for the user's: the export dialog keeps its settings
    // (QtProject.conf) in the test's own settings folder, never under it.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    void cleanupTestCase()
    {
        QVERIFY2(!QFileInfo::exists(m_home.filePath(".config")), "settings were written into the home");
        const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!settings.isEmpty())
            QVERIFY(QFileInfo::exists(settings + "/QtProject.conf"));
    }

    void spanFigures_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<double>("periodSamples");  // as generated; 0 for none
        QTest::addColumn<double>("clockUs");
        QTest::addColumn<double>("from");  // the view, as fractions of the file
        QTest::addColumn<double>("to");
        QTest::newRow("sine of 37.5 samples, whole file") << Shape::Sine << 37.5 << 10.0 << 0.0 << 1.0;
        QTest::newRow("sine of 37.5 samples, zoomed") << Shape::Sine << 37.5 << 10.0 << 0.213 << 0.4771;
        QTest::newRow("sine of 1234.5 samples, 1 ms") << Shape::Sine << 1234.5 << 1000.0 << 0.0 << 1.0;
        QTest::newRow("square of 200 samples") << Shape::Square << 200.0 << 1000.0 << 0.0 << 1.0;
        QTest::newRow("square, zoomed") << Shape::Square << 200.0 << 250.0 << 0.5 << 0.62;
        QTest::newRow("a DC line") << Shape::Flat << 0.0 << 1000.0 << 0.0 << 1.0;
    }

    // Peak to peak, RMS and mean of the samples in view as summed here, and
    // the frequency and period the signal was made with.
    void spanFigures()
    {
        QFETCH(Shape, shape);
        QFETCH(double, periodSamples);
        QFETCH(double, clockUs);
        QFETCH(double, from);
        QFETCH(double, to);
        constexpr int kSamples = 60000;  // measured at once: a longer view is measured once it rests
        std::vector<float> v(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            double phase = periodSamples > 0 ? std::fmod(i / periodSamples, 1.0) : 0;
            v[i] = shape == Shape::Sine  ? float(1 + 3 * std::sin(2 * M_PI * phase))
                : shape == Shape::Square ? (phase < 0.5 ? 2.5f : -1.5f)
                                         : 1.5f;
        }
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(window.OpenFiles({WriteSamples(dir, "wave.csv", v)}));
        window.SetClockUs(clockUs);
        PlotView *plot = window.Plot();
        plot->xAxis->setRange(plot->XOfIndex(from * kSamples), plot->XOfIndex(to * kSamples));

        // The samples whose index lies in view.
        QCPRange view = plot->xAxis->range();
        int first = std::max(0, int(std::ceil(plot->IndexOfX(view.lower))));
        int last = std::min(kSamples - 1, int(std::floor(plot->IndexOfX(view.upper))));
        double sum = 0, squares = 0, low = HUGE_VAL, high = -HUGE_VAL;
        for (int i = first; i <= last; ++i) {
            sum += v[i];
            squares += double(v[i]) * v[i];
            low = std::min<double>(low, v[i]);
            high = std::max<double>(high, v[i]);
        }
        int n = last - first + 1;
        QVERIFY2(Near(LabelValue(window, "peak-to-peak"), high - low, 1e-6, 1e-6),
            qPrintable(LabelText(window, "peak-to-peak")));
        QVERIFY2(Near(LabelValue(window, "rms"), std::sqrt(squares / n), 1e-6), qPrintable(LabelText(window, "rms")));
        QVERIFY2(
            Near(LabelValue(window, "view mean"), sum / n, 1e-6, 1e-6), qPrintable(LabelText(window, "view mean")));
        if (periodSamples == 0) {
            QCOMPARE(LabelText(window, "frequency"), QStringLiteral("—"));
            QCOMPARE(LabelText(window, "period"), QStringLiteral("—"));
        } else {
            double periodS = periodSamples * clockUs * 1e-6;
            QVERIFY2(Near(LabelValue(window, "period"), periodS, 1e-3), qPrintable(LabelText(window, "period")));
            QVERIFY2(
                Near(LabelValue(window, "frequency"), 1 / periodS, 1e-3), qPrintable(LabelText(window, "frequency")));
            QVERIFY(LabelText(window, "frequency").endsWith(QStringLiteral(" Hz")));
        }
    }

    // A click places A, a Ctrl+click B, and the keys A and B place them at
    // the pointer; the figures are the samples' there.
    void cursors()
    {
        std::vector<float> v(500);
        for (int i = 0; i < 500; ++i)
            v[i] = float(i % 7) - 0.25f * float(i % 3);
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.OpenFiles({WriteSamples(dir, "steps.csv", v)}));
        window.SetClockUs(20);
        PlotView *plot = window.Plot();
        int y = plot->axisRect()->rect().center().y();
        auto pixelOf = [&](double index) { return int(plot->xAxis->coordToPixel(plot->XOfIndex(index))); };

        QCOMPARE(LabelText(window, "A"), QStringLiteral("—"));
        QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(pixelOf(100.5), y));
        QTest::mouseClick(plot, Qt::LeftButton, Qt::ControlModifier, QPoint(pixelOf(321.5), y));
        QCOMPARE(plot->Cursor(0), 100.0);
        QCOMPARE(plot->Cursor(1), 321.0);
        auto check = [&](int a, int b) {
            QVERIFY2(LabelText(window, "A").startsWith(QStringLiteral("%1 s, %2 V").arg(a * 20e-6).arg(v[a])),
                qPrintable(LabelText(window, "A")));
            QVERIFY2(LabelText(window, "B").startsWith(QStringLiteral("%1 s, %2 V").arg(b * 20e-6).arg(v[b])),
                qPrintable(LabelText(window, "B")));
            QVERIFY(Near(LabelValue(window, "dt"), (b - a) * 20e-6, 1e-6));
            QVERIFY(Near(LabelValue(window, "1/dt"), 1 / ((b - a) * 20e-6), 1e-6));
            QVERIFY(Near(LabelValue(window, "dV"), double(v[b]) - v[a], 1e-6, 1e-6));
        };
        check(100, 321);

        // By key, at the pointer (to a sample, as the pointer's pixel falls); B before A gives
        // a negative Δt.
        QTest::mouseMove(plot, QPoint(pixelOf(400.5), y));
        QTest::keyClick(plot, Qt::Key_A);
        QTest::mouseMove(plot, QPoint(pixelOf(37.5), y));
        QTest::keyClick(plot, Qt::Key_B);
        QVERIFY(std::abs(plot->Cursor(0) - 400) <= 1 && std::abs(plot->Cursor(1) - 37) <= 1);
        check(int(plot->Cursor(0)), int(plot->Cursor(1)));
        QTest::keyClick(plot, Qt::Key_Delete);
        QCOMPARE(LabelText(window, "dt"), QStringLiteral("—"));
    }

    // The crosshair reads the trace nearest the pointer, of either file.
    void crosshairReadsTheTraceUnderIt()
    {
        std::vector<float> ramp(2000), flat(2000, 4.0f);
        for (int i = 0; i < 2000; ++i)
            ramp[i] = -1 + 2.0f * float(i) / 1999;
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.OpenFiles({WriteSamples(dir, "flat.csv", flat), WriteSamples(dir, "ramp.csv", ramp)}));
        PlotView *plot = window.Plot();
        int x = int(plot->xAxis->coordToPixel(plot->XOfIndex(1500)));
        int index = int(std::floor(plot->IndexOfX(plot->xAxis->pixelToCoord(x))));
        QTest::mouseMove(plot, QPoint(x, int(plot->yAxis->coordToPixel(3.7))));
        QVERIFY2(LabelText(window, "cursor").contains(QStringLiteral("value 4 V")) &&
                LabelText(window, "cursor").endsWith(QStringLiteral("in flat.csv")),
            qPrintable(LabelText(window, "cursor")));
        QTest::mouseMove(plot, QPoint(x, int(plot->yAxis->coordToPixel(0.2))));
        QVERIFY2(LabelText(window, "cursor").contains(QStringLiteral("value %1 V").arg(ramp[index], 0, 'g', 9)) &&
                LabelText(window, "cursor").endsWith(QStringLiteral("in ramp.csv")),
            qPrintable(LabelText(window, "cursor")));
    }

    // The legend names only what is drawn, and lies outside the plot's area.
    void legendListsWhatIsDrawn()
    {
        std::vector<float> ramp(1201);
        for (int i = 0; i <= 1200; ++i)
            ramp[i] = -6 + 0.01f * float(i);
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(window.OpenFiles({WriteSamples(dir, "ramp.csv", ramp)}));
        PlotView *plot = window.Plot();
        auto names = [&] {
            QStringList list;
            for (int i = 0; i < plot->legend->itemCount(); ++i)
                if (auto *item = qobject_cast<QCPPlottableLegendItem *>(plot->legend->item(i)))
                    list << item->plottable()->name();
            list.sort();
            return list;
        };
        QCOMPARE(names(), QStringList({"ramp.csv"}));  // ±10 V: nothing clips, the 16-bit trace lies under it
        window.SetRangeIndex(1);                       // ±5 V
        plot->replot();
        QCOMPARE(names(), QStringList({"16-bit output", "outside the range", "ramp.csv"}));
        QVERIFY(!plot->legend->outerRect().intersects(plot->axisRect()->rect()));
    }

    // + and - zoom the time axis about the pointer, the arrows pan both axes.
    void keysZoomAndPan()
    {
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.OpenFiles({WriteSamples(dir, "ramp.csv", std::vector<float>(1000, 1.0f))}));
        PlotView *plot = window.Plot();
        plot->setFocus();
        QCPRange x = plot->xAxis->range(), y = plot->yAxis->range();
        // About the pointer: what lies under it stays there.
        QRect area = plot->axisRect()->rect();
        QPoint pointer(area.left() + area.width() / 3, area.center().y());
        QTest::mouseMove(plot, pointer);
        double under = plot->xAxis->pixelToCoord(pointer.x());
        QTest::keyClick(plot, Qt::Key_Plus);
        QVERIFY(Near(plot->xAxis->range().size(), x.size() / 2, 1e-9));
        QVERIFY(Near(plot->xAxis->pixelToCoord(pointer.x()), under, 1e-9));
        QTest::keyClick(plot, Qt::Key_Minus);
        QVERIFY(Near(plot->xAxis->range().size(), x.size(), 1e-9));
        QTest::keyClick(plot, Qt::Key_Right);
        QVERIFY(Near(plot->xAxis->range().lower, x.lower + x.size() / 10, 1e-9, 1e-9));
        QTest::keyClick(plot, Qt::Key_Left);
        QTest::keyClick(plot, Qt::Key_Left);
        QVERIFY(Near(plot->xAxis->range().lower, x.lower - x.size() / 10, 1e-9, 1e-9));
        QTest::keyClick(plot, Qt::Key_Up);
        QVERIFY(Near(plot->yAxis->range().lower, y.lower + y.size() / 10, 1e-9, 1e-9));
        QTest::keyClick(plot, Qt::Key_Down);
        QVERIFY(Near(plot->yAxis->range().lower, y.lower, 1e-9, 1e-9));
    }

    void exportNameAndText_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("PNG, no ending") << "PNG image (*.png)"
                                        << "view"
                                        << "view.png";
        QTest::newRow("SVG, no ending") << "SVG drawing (*.svg)"
                                        << "view"
                                        << "view.svg";
        QTest::newRow("SVG, a PNG's ending") << "SVG drawing (*.svg)"
                                             << "view.png"
                                             << "view.svg";
        QTest::newRow("PNG, its own ending") << "PNG image (*.png)"
                                             << "plot.png"
                                             << "plot.png";
    }

    // File > Export view through its dialog: the ending comes from the kind
    // chosen, and the file carries the file's name, range and clock, in its
    // own text fields and in the caption drawn.
    void exportNameAndText()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1000, 600);
        window.show();
        QVERIFY(window.OpenFiles({WriteSamples(dir, "sine.csv", {0, 1, 0, -1, 0})}));
        window.SetRangeIndex(1);
        window.SetClockUs(250);
        bool answered = false;
        QTimer::singleShot(100, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->setDirectory(dir.path());
            dialog->selectNameFilter(filter);
            // Typed into the name box, as a person would.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                return;
            name->setText(dir.filePath(typed));
            answered = true;
            static_cast<QDialog *>(dialog)->accept();  // the dialog's own, as its Save button
        });
        QAction *exportView = nullptr;
        for (QAction *a : window.findChildren<QAction *>())
            if (a->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Export view")))
                exportView = a;
        QVERIFY(exportView);
        exportView->trigger();
        QVERIFY(answered);
        QString path = dir.filePath(written);
        QVERIFY2(QFile::exists(path), qPrintable(window.Message()));
        QStringList files = QDir(dir.path()).entryList({"view*", "plot*"}, QDir::Files);
        QCOMPARE(files, QStringList{written});

        QString title, description;
        if (written.endsWith(QStringLiteral(".png"))) {
            QImage image(path);
            QVERIFY(!image.isNull());
            title = image.text(QStringLiteral("Title"));
            description = image.text(QStringLiteral("Description"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString svg = QString::fromUtf8(file.readAll());
            title = svg.section(QStringLiteral("<title>"), 1).section(QStringLiteral("</title>"), 0, 0);
            description = svg.section(QStringLiteral("<desc>"), 1).section(QStringLiteral("</desc>"), 0, 0);
            // The caption is drawn as text too.
            QVERIFY2(svg.contains(QStringLiteral("sine.csv")) && svg.count(QStringLiteral("250 µs")) >= 2,
                qPrintable(svg.left(2000)));
        }
        QCOMPARE(title, QStringLiteral("sine.csv"));
        QVERIFY2(description.contains(QStringLiteral("-5 - +5V")) && description.contains(QStringLiteral("250 µs")),
            qPrintable(description));
    }
};

QTEST_MAIN(TestMeasure)
#include "test_measure.moc"
