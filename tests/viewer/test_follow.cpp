// SPDX-License-Identifier: GPL-3.0-or-later
// The live view on a capture file that grows, starts again, is emptied or
// replaced; and on the capture the simulated board itself writes.
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <qcustomplot.h>

#include "converter.h"
#include "follow_window.h"
#include "label_text.h"
#include "proc_status.h"
#include "qandex.h"
#include "qandex_sim.h"
#include "sanitizers.h"
#include "waveform.h"

namespace {

// Capture lines as the board writes them: value, index, due time in µs, code.
std::string Lines(uint64_t from, uint64_t to, double periodUs = 1000)
{
    std::string text;
    char line[96];
    for (uint64_t k = from; k < to; ++k) {
        std::snprintf(line, sizeof line, "%.17g,%llu,%.3f,%u\n", 0.5 * double(k % 7),
            static_cast<unsigned long long>(k), k * periodUs, unsigned(k % 7));
        text += line;
    }
    return text;
}

void Append(const QString &path, const std::string &text)
{
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::app) << text;
}

void Replace(const QString &path, const std::string &text)
{
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

// The values the plot holds, in order.
QVector<double> Plotted(FollowWindow &w)
{
    QVector<double> values;
    for (auto it = w.Plot()->graph(0)->data()->constBegin(); it != w.Plot()->graph(0)->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

// The simulated board outputting a waveform over and over, on the manual
// clock, with its capture at path: the live view's real source.
class BoardOutput {
public:
    // With several channels, the samples are interleaved scan by scan; the
    // board of three channels is QAN001.
    BoardOutput(const QString &path, const std::vector<float> &samples, uint32_t periodUs, int16_t channels = 1)
    {
        qputenv("QANDEX_CAPTURE", path.toLocal8Bit());
        QanSimReset();
        QanSimUseManualClock(1);
        QCOMPARE(QanInit(channels == 1 ? "QAN000" : "QAN001", &m_id), 0);
        QCOMPARE(QanSetAoChannels(m_id, channels), 0);
        QCOMPARE(QanSetAoRangeAll(m_id, 0), 0);  // ±10 V
        QCOMPARE(QanSetAoRepeatTimes(m_id, 0), 0);
        QCOMPARE(QanSetAoSamplingClock(m_id, periodUs), 0);
        QCOMPARE(QanSetAoSamplingDataEx(m_id, static_cast<uint32_t>(samples.size()), samples.data()), 0);
        for (int16_t c = 0; c < channels; ++c)
            QCOMPARE(QanEnableAo(m_id, c), 0);
        Start();
    }
    ~BoardOutput()
    {
        Stop();
        QanExit(m_id);
        QanSimReset();
        qunsetenv("QANDEX_CAPTURE");
    }
    void Start()
    {
        QCOMPARE(QanStartAo(m_id), 0);
        m_running = true;
    }
    void Stop()
    {
        if (m_running)
            QanStopAo(m_id);
        m_running = false;
        QVERIFY(QanSimWaitForCaptures(10000));  // the capture's writer has written all and closed it
    }

private:
    uint16_t m_id = 0;
    bool m_running = false;
};

// A sine of ±5 V, a pass of 100 samples.
std::vector<float> Sine()
{
    std::vector<float> samples(100);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = float(5 * std::sin(2 * M_PI * double(k) / double(samples.size())));
    return samples;
}

// Ticks the window until it has read the latest run's first count samples.
void ReadUpTo(FollowWindow &w, uint64_t count)
{
    for (int i = 0; i < 500 && w.RunSamples() != count; ++i) {
        QTest::qWait(10);
        w.Tick();
    }
    QCOMPARE(w.RunSamples(), count);
}

// Checks the plot's pixels against the output: in each pixel column, the
// trace spans the values that the board held over the column's time, and
// nothing more. valueAt gives the value held at a time on the plot's axis
// (ms); the trace is the one drawn in colour (the first channel's by default).
void CheckTraceAgainst(QCustomPlot *plot, const std::function<double(double)> &valueAt, double periodMs,
    QColor colour = QColor(31, 119, 180))
{
    const QRgb kTrace = colour.rgb();
    QImage image = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect area = plot->axisRect()->rect();
    QCPAxis *x = plot->xAxis, *y = plot->yAxis;
    // The values held from time a to b.
    auto span = [&](double a, double b) {
        double lo = valueAt(a), hi = lo;
        for (double t = std::floor(a / periodMs) * periodMs + periodMs; t <= b; t += periodMs) {
            lo = std::min(lo, valueAt(t));
            hi = std::max(hi, valueAt(t));
        }
        return std::pair(lo, hi);
    };
    // The rows of trace in each column.
    std::vector<std::pair<int, int>> rows(image.width(), {INT_MAX, INT_MIN});
    long tracePixels = 0;
    for (int px = area.left() + 1; px < area.right(); ++px)
        for (int row = area.top() + 1; row < area.bottom(); ++row)
            if (image.pixel(px, row) == kTrace) {
                rows[px].first = std::min(rows[px].first, row);
                rows[px].second = std::max(rows[px].second, row);
                ++tracePixels;
            }
    int columns = 0;
    for (int px = area.left() + 2; px < area.right() - 2; ++px) {
        // What the column may show, a pixel either side; and what it or a
        // neighbour must, as a line a pixel wide may leave a column out.
        auto [lo, hi] = span(x->pixelToCoord(px - 1), x->pixelToCoord(px + 2));
        double must = valueAt(x->pixelToCoord(px + 0.5));
        auto [top, bottom] = rows[px];
        int nearTop = std::min({rows[px - 1].first, top, rows[px + 1].first});
        int nearBottom = std::max({rows[px - 1].second, bottom, rows[px + 1].second});
        QString where = QStringLiteral("column %1 (%2 ms)").arg(px).arg(x->pixelToCoord(px));
        QVERIFY2(top == INT_MAX || (top >= y->coordToPixel(hi) - 1.5 && bottom <= y->coordToPixel(lo) + 1.5),
            qPrintable(
                where + QStringLiteral(": rows %1 to %2 for values %3 to %4").arg(top).arg(bottom).arg(lo).arg(hi)));
        QVERIFY2(nearTop <= y->coordToPixel(must) + 1.5 && nearBottom >= y->coordToPixel(must) - 1.5,
            qPrintable(
                where + QStringLiteral(": rows %1 to %2 miss the value %3").arg(nearTop).arg(nearBottom).arg(must)));
        ++columns;
    }
    QVERIFY(columns > 500);
    // A line, not a solid block: a small share of the plot's area.
    QVERIFY2(tracePixels < 0.05 * area.width() * area.height(), qPrintable(QString::number(tracePixels)));
}

}  // namespace

class TestFollow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("QANDEX_BOARDS", "QAN000,QAN001:3");  // read at the library's first call
    }

    void showsWhatIsAppended()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        FollowWindow window(path);
        window.show();
        QVERIFY(LabelText(window, "status").startsWith(QStringLiteral("waiting for")));
        QCOMPARE(window.RunSamples(), 0u);

        Append(path, Lines(0, 3));
        window.Tick();
        QCOMPARE(window.RunSamples(), 3u);
        QCOMPARE(Plotted(window), QVector<double>({0, 0.5, 1}));

        // Half a line, as a writer's buffer may end: shown once it is whole.
        std::string more = Lines(3, 6);
        Append(path, more.substr(0, more.size() - 9));
        window.Tick();
        QCOMPARE(window.RunSamples(), 5u);
        Append(path, more.substr(more.size() - 9));
        window.Tick();
        QCOMPARE(window.RunSamples(), 6u);
        QCOMPARE(window.LastValue(), 2.5);
        QCOMPARE(Plotted(window).size(), 6);

        // The writer's gap line and a line without an index are no samples; the gap is counted.
        QCOMPARE(LabelText(window, "lost"), QStringLiteral("none"));
        Append(path, "# gap: 4 samples lost from index 6\n1.5\n" + Lines(10, 11));
        window.Tick();
        QCOMPARE(window.RunSamples(), 11u);
        // The last sample before the loss held for its period, then a break.
        QVector<double> plotted = Plotted(window);
        QCOMPARE(plotted.size(), 9);
        QCOMPARE(plotted[6], 2.5);
        QVERIFY(std::isnan(plotted[7]));
        QCOMPARE(plotted[8], 1.5);
        QVERIFY(LabelText(window, "lost").startsWith(QStringLiteral("4 samples")));
    }

    // Samples the capture lost are a break in the trace, not a line drawn
    // across their time: sample by sample, and as pixel columns.
    void lostTimeIsNotDrawn_data()
    {
        QTest::addColumn<int>("before");  // samples, then lost, then after
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("periodUs");
        QTest::addColumn<int>("windowMs");
        QTest::newRow("sample by sample") << 100 << 50 << 100 << 1000 << 260;
        QTest::newRow("as columns") << 5000 << 5000 << 5000 << 10 << 160;
    }

    void lostTimeIsNotDrawn()
    {
        QFETCH(int, before);
        QFETCH(int, lost);
        QFETCH(int, after);
        QFETCH(int, periodUs);
        QFETCH(int, windowMs);
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        Append(path,
            Lines(0, before, periodUs) + "# gap: " + std::to_string(lost) + " samples lost from index " +
                std::to_string(before) + "\n" + Lines(before + lost, before + lost + after, periodUs));
        FollowWindow window(path);
        window.SetWindowMs(windowMs);
        window.resize(1200, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Tick();
        QCOMPARE(window.RunSamples(), uint64_t(before + lost + after));
        QCustomPlot *plot = window.Plot();
        QImage image = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect area = plot->axisRect()->rect();
        auto traced = [&](double ms) {
            int x = int(std::floor(plot->xAxis->coordToPixel(ms)));
            for (int y = area.top() + 1; y < area.bottom(); ++y)
                if (image.pixel(x, y) == QColor(31, 119, 180).rgb())
                    return true;
            return false;
        };
        double lostFromMs = double(before) * periodUs / 1000, lostToMs = double(before + lost) * periodUs / 1000;
        double pixelMs = plot->xAxis->range().size() / area.width();
        for (double ms = lostFromMs + 2 * pixelMs; ms < lostToMs - 2 * pixelMs; ms += pixelMs)
            QVERIFY2(!traced(ms), qPrintable(QStringLiteral("drawn at %1 ms").arg(ms)));
        QVERIFY(traced(lostFromMs - 3 * pixelMs));
        QVERIFY(traced(lostToMs + 3 * pixelMs));
    }

    // A line that goes on for hundreds of MiB without a newline, as from a
    // writer gone wrong: the view keeps its memory and reads on once the line ends.
    void keepsItsMemoryOnALineThatDoesNotEnd()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        Append(path, Lines(0, 3));
        FollowWindow window(path);
        window.show();
        window.Tick();
        long before = ProcStatusKiB("VmRSS:"), most = before;

        // The start of a gap line, then its tail, written while the view polls.
        std::ofstream out(path.toStdString(), std::ios::binary | std::ios::app);
        out << "# gap: 5 samples lost from index 3 ";
        const std::string tail(1 << 20, 'x');
        for (int mib = 1; mib <= 384; ++mib) {
            out << tail;
            if (mib % 16 == 0) {
                out.flush();
                window.Tick();
                most = std::max(most, ProcStatusKiB("VmRSS:"));
            }
        }
        out << "\n" << Lines(8, 10);
        out.close();
        for (int k = 0; k < 4 && window.RunSamples() < 10; ++k)
            window.Tick();
        QCOMPARE(window.RunSamples(), 10u);
        QCOMPARE(Plotted(window).size(), 7);  // five samples, and a break with the held sample before it
        QVERIFY(LabelText(window, "lost").startsWith(QStringLiteral("5 samples")));
        if (kSanitized)
            return;  // freed memory waits in the sanitizer's quarantine
        QVERIFY2(most - before < 4096L, qPrintable(QString("%1 KiB -> %2 KiB").arg(before).arg(most)));
    }

    void countsRunsAndPasses()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        Append(path, Lines(0, 10));
        FollowWindow window(path);
        QCOMPARE(window.Runs(), 1);
        QCOMPARE(LabelText(window, "passes"), QStringLiteral("not known: give the samples a pass"));
        window.SetPassLength(4);
        QCOMPARE(LabelText(window, "passes"), QStringLiteral("2"));

        Append(path, Lines(0, 5));  // output started again
        window.Tick();
        QCOMPARE(window.Runs(), 2);
        QCOMPARE(window.RunSamples(), 5u);
        QCOMPARE(LabelText(window, "passes"), QStringLiteral("1"));
        QCOMPARE(Plotted(window).size(), 5);  // the roll view shows the latest run only
    }

    void survivesTruncationAndReplacement()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        Append(path, Lines(0, 50));
        FollowWindow window(path);
        QCOMPARE(window.RunSamples(), 50u);

        // Emptied, as by `: > capture.csv`, then written again.
        Replace(path, Lines(0, 3, 10));
        window.Tick();
        QVERIFY(LabelText(window, "status").contains(QStringLiteral("started again")));
        QCOMPARE(window.RunSamples(), 3u);
        QCOMPARE(Plotted(window), QVector<double>({0, 0.5, 1}));

        // Replaced by another file under the same name, longer than the first.
        QString other = dir.filePath("new.csv");
        Append(other, Lines(0, 80));
        QVERIFY(std::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0);
        window.Tick();
        QCOMPARE(window.RunSamples(), 80u);
        QCOMPARE(window.Runs(), 1);

        // Removed: the view keeps what it showed and waits for the next.
        QFile::remove(path);
        window.Tick();
        QCOMPARE(window.RunSamples(), 80u);
        Append(path, Lines(0, 2));
        window.Tick();
        QCOMPARE(window.RunSamples(), 2u);
    }

    // The capture the simulated board writes, read back by the live view:
    // each sample as the converter produced it.
    void followsTheBoardsOwnCapture()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        qputenv("QANDEX_CAPTURE", path.toLocal8Bit());
        QanSimReset();
        QanSimUseManualClock(1);
        uint16_t id;
        QCOMPARE(QanInit("QAN000", &id), 0);
        const float samples[] = {-1, 0.25f, 3, 7.5f};
        QCOMPARE(QanSetAoRangeAll(id, 1), 0);  // ±5 V: 7.5 V is clamped
        QCOMPARE(QanSetAoRepeatTimes(id, 0), 0);
        QCOMPARE(QanSetAoSamplingClock(id, 100), 0);
        QCOMPARE(QanSetAoSamplingDataEx(id, 4, samples), 0);
        QanEnableAo(id, 0);
        QCOMPARE(QanStartAo(id), 0);
        QanSimAdvanceClock(1000);  // ten samples: two passes and a half
        QCOMPARE(QanStopAo(id), 0);
        QanExit(id);
        QVERIFY(QanSimWaitForCaptures(10000));  // the capture's writer has caught up
        QanSimReset();
        qunsetenv("QANDEX_CAPTURE");

        FollowWindow window(path);
        window.SetPassLength(4);
        window.SetWindowMs(1);  // the whole millisecond, sample by sample
        QCOMPARE(window.RunSamples(), 10u);
        QCOMPARE(LabelText(window, "passes"), QStringLiteral("2"));
        const Range &range = *FindRange(1);
        QVector<double> produced;
        for (int k = 0; k < 10; ++k)
            produced << Produced(range, Quantise(range, samples[k % 4]));
        QCOMPARE(Plotted(window), produced);
    }

    // The README's example: the sine's 100 samples at 100 µs, repeated. The
    // window chosen holds a few passes, drawn sample by sample.
    void rollsThroughTheOutputReadably()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        const std::vector<float> sine = Sine();
        BoardOutput board(path, sine, 100);
        FollowWindow window(path);
        window.SetPassLength(100);
        window.resize(1200, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QanSimAdvanceClock(2000000);
        ReadUpTo(window, 20000);
        QCOMPARE(window.WindowMs(), 50.0);  // four passes of 10 ms, up to the next step of 1, 2, 5
        QCOMPARE(LabelText(window, "state"), QStringLiteral("running"));
        QCOMPARE(LabelText(window, "trace"), QStringLiteral("rolling"));
        QCOMPARE(window.Plot()->xAxis->range().upper, 1999.9);
        QCOMPARE(window.Plot()->xAxis->range().lower, 1949.9);
        CheckTraceAgainst(
            window.Plot(), [&](double ms) { return sine[size_t(std::floor(ms * 10 + 1e-6)) % 100]; }, 0.1);
        // Without the samples a pass, a thousand samples.
        window.SetPassLength(0);
        window.Tick();
        QCOMPARE(window.WindowMs(), 100.0);
    }

    void triggersOnAnEdge_data()
    {
        QTest::addColumn<bool>("rising");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("sample");  // the first sample of a pass at or past the level
        QTest::newRow("rising through 1 V") << true << 1.0 << 4;
        QTest::newRow("falling through 2.5 V") << false << 2.5 << 42;
        QTest::newRow("rising through -4.9 V") << true << -4.9 << 79;
    }

    // A scope's normal trigger: each sweep starts at the same point of the
    // waveform, so that the trace stands still while the output goes on.
    void triggersOnAnEdge()
    {
        QFETCH(bool, rising);
        QFETCH(double, level);
        QFETCH(int, sample);
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        const std::vector<float> sine = Sine();
        BoardOutput board(path, sine, 100);
        FollowWindow window(path);
        window.SetPassLength(100);
        window.SetTriggered(true);
        window.SetTrigger(rising ? EdgeTrigger::Edge::Rising : EdgeTrigger::Edge::Falling, level);
        window.resize(1200, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(LabelText(window, "trace").startsWith(QStringLiteral("waiting for a ")));

        QanSimAdvanceClock(2000000);
        ReadUpTo(window, 20000);
        QVERIFY2(LabelText(window, "trace").startsWith(QStringLiteral("triggered by a ")),
            qPrintable(LabelText(window, "trace")));
        double at = window.TriggerUs();
        QCOMPARE(std::lround(at / 100) % 100, sample);
        // The latest whole sweep: 45 ms after its trigger, and the next one not yet whole.
        QVERIFY(at + 45000 <= 1999900 && at + 95000 > 1999900);
        QCOMPARE(window.Plot()->xAxis->range().lower, -5.0);
        QCOMPARE(window.Plot()->xAxis->range().upper, 45.0);
        auto valueAt = [&](double ms) { return sine[size_t(std::floor((ms * 1000 + at) / 100 + 1e-6)) % 100]; };
        CheckTraceAgainst(window.Plot(), valueAt, 0.1);

        // The trigger level is marked across the plot.
        QImage image = window.Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int row = int(std::lround(window.Plot()->yAxis->coordToPixel(level)));
        QRect area = window.Plot()->axisRect()->rect();
        int marked = 0;
        for (int px = area.left(); px < area.right(); ++px)
            for (int r = row - 1; r <= row + 1; ++r)
                marked += image.pixel(px, r) == QColor(214, 39, 40).rgb();
        QVERIFY2(marked > area.width() / 4, qPrintable(QString::number(marked)));

        // A second later the sweep is a later one, drawn the same.
        QanSimAdvanceClock(1000000);
        ReadUpTo(window, 30000);
        QVERIFY(window.TriggerUs() >= at + 1000000 - 95000);
        QCOMPARE(window.Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32), image);
    }

    // The capture stops when the board stops (the writer closes it), or when
    // nothing new comes for a while with the capture still open.
    void saysWhenTheCaptureStops()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        FollowWindow window(path);
        QCOMPARE(LabelText(window, "state"), QStringLiteral("waiting for the capture"));
        BoardOutput board(path, Sine(), 100);
        QanSimAdvanceClock(1000);
        ReadUpTo(window, 10);
        QCOMPARE(LabelText(window, "state"), QStringLiteral("running"));

        QTest::qWait(1300);
        window.Tick();
        QVERIFY2(LabelText(window, "state")
                     .startsWith(QStringLiteral("stopped (no new samples for 1 s): the last sample, due "
                                                "0.900 ms after the start of output, came at ")),
            qPrintable(LabelText(window, "state")));
        QanSimAdvanceClock(1000);
        ReadUpTo(window, 20);
        QCOMPARE(LabelText(window, "state"), QStringLiteral("running"));

        board.Stop();
        window.Tick();
        QString stopped = LabelText(window, "state");
        QVERIFY2(stopped.startsWith(QStringLiteral("stopped (the capture was closed): the last sample, due 1.900 ms "
                                                   "after the start of output, came at ")),
            qPrintable(stopped));
        QTime came = QTime::fromString(stopped.right(8), QStringLiteral("HH:mm:ss"));
        QVERIFY2(came.isValid() && std::abs(came.secsTo(QTime::currentTime())) <= 2, qPrintable(stopped));

        board.Start();  // output again: a new run
        QanSimAdvanceClock(500);
        ReadUpTo(window, 5);
        QCOMPARE(window.Runs(), 2);
        QCOMPARE(LabelText(window, "state"), QStringLiteral("running"));
    }

    // A paused trace stays as it was while the capture is read on; resumed, it shows the latest.
    void pausesAndResumes()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        BoardOutput board(path, Sine(), 100);
        FollowWindow window(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QanSimAdvanceClock(100000);
        ReadUpTo(window, 1000);
        QVector<double> shown = Plotted(window);
        QImage picture = window.Plot()->grab().toImage();

        QTest::mouseClick(window.PauseButton(), Qt::LeftButton);
        QVERIFY(window.Paused());
        QCOMPARE(window.PauseButton()->text(), QStringLiteral("Resume"));
        QVERIFY(LabelText(window, "trace").startsWith(QStringLiteral("paused")));
        QanSimAdvanceClock(103700);
        ReadUpTo(window, 2037);
        QCOMPARE(Plotted(window), shown);
        QCOMPARE(window.Plot()->grab().toImage(), picture);
        QVERIFY(std::abs(window.LastValue() - Sine()[36]) < 1e-3);  // the converter's step is 0.3 mV

        QTest::mouseClick(window.PauseButton(), Qt::LeftButton);
        QVERIFY(!window.Paused());
        QCOMPARE(LabelText(window, "trace"), QStringLiteral("rolling"));
        QCOMPARE((window.Plot()->graph(0)->data()->constEnd() - 1)->key, 203.6);
        QVERIFY(window.Plot()->grab().toImage() != picture);
    }

    // A pass of a file of several channels is its rows, every channel's
    // sample of each: 100 rows of three channels, written by numpy as a 2-D
    // .npy and beside it interleaved as raw float32 for the board.
    void countsPassesOfAFileOfChannels()
    {
        QTemporaryDir dir;
        QProcess numpy;
        numpy.start(TANDREL_PYTHON,
            {"-c",
                "import numpy as np, sys\n"
                "k = np.arange(100)\n"
                "a = np.stack([np.sin(k / 7), np.cos(k / 5), k / 50 - 1], axis=1).astype('<f4')\n"
                "np.save(sys.argv[1] + '/wave.npy', a)\n"
                "a.tofile(sys.argv[1] + '/wave.f32')\n",
                dir.path()});
        QVERIFY(numpy.waitForFinished(60000) && numpy.exitCode() == 0);
        std::vector<float> samples(300);
        std::ifstream(dir.filePath("wave.f32").toStdString(), std::ios::binary)
            .read(reinterpret_cast<char *>(samples.data()), 300 * sizeof(float));
        Outcome outcome;
        std::unique_ptr<Waveform> file = OpenWaveform(dir.filePath("wave.npy"), outcome);
        QVERIFY(file);
        QString path = dir.filePath("capture.csv");
        BoardOutput board(path, samples, 100, 3);
        FollowWindow window(path);
        window.SetPassOf(*file);
        QanSimAdvanceClock(100 * 100 * 7 + 50 * 100);  // seven passes and a half
        ReadUpTo(window, 750);
        QCOMPARE(LabelText(window, "passes"), QStringLiteral("7"));
    }

    // Three channels, each a trace of its own in its own colour, apart in
    // value so that none hides another: rolling, and triggered on one of them.
    void showsEachChannelAsATraceOfItsOwn()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        // Channel 0 a sine about +6 V, channel 1 the same a quarter pass later about -6 V, channel 2 a ramp.
        auto wave = [](size_t c, size_t k) {
            double turn = 2 * M_PI * double(k) / 100;
            return float(c == 0 ? 6 + 2 * std::sin(turn)
                    : c == 1    ? -6 + 2 * std::sin(turn + M_PI / 2)
                                : -1 + 0.02 * double(k));
        };
        std::vector<float> samples;
        for (size_t k = 0; k < 100; ++k)
            for (size_t c = 0; c < 3; ++c)
                samples.push_back(wave(c, k));
        BoardOutput board(path, samples, 100, 3);
        FollowWindow window(path);
        window.SetPassLength(300);  // the file's samples: 100 scans of three channels
        window.resize(1200, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QanSimAdvanceClock(2000000);
        ReadUpTo(window, 20000);
        QCOMPARE(window.Channels(), 3);
        QCOMPARE(LabelText(window, "passes"), QStringLiteral("200"));
        QCOMPARE(window.WindowMs(), 50.0);
        QCustomPlot *plot = window.Plot();
        QCOMPARE(plot->graphCount(), 3);
        QVERIFY(plot->legend->visible());
        const Range &range = *FindRange(0);
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(plot->graph(c)->name(), QStringLiteral("channel %1").arg(c));
            // Every scan of the window, each value as the converter produced it.
            QVector<double> keys, values, expected;
            for (auto it = plot->graph(c)->data()->constBegin(); it != plot->graph(c)->data()->constEnd(); ++it) {
                keys << it->key;
                values << it->value;
                expected << Produced(range, Quantise(range, wave(c, size_t(std::lround(it->key * 10)) % 100)));
            }
            QCOMPARE(keys.size(), 501);  // the scan held at the window's start, then each one to the last
            QCOMPARE(keys.front(), 1949.9);
            QCOMPARE(keys.back(), 1999.9);
            QCOMPARE(values, expected);
            CheckTraceAgainst(
                plot, [&](double ms) { return wave(c, size_t(std::floor(ms * 10 + 1e-6)) % 100); }, 0.1,
                plot->graph(c)->pen().color());
        }

        // Triggered on channel 1 rising through -5 V: where the quarter pass later sine passes it. The samples
        // kept span the window alone, or more where they all came in one read; those that follow make the
        // sweep either way.
        window.SetTriggered(true);
        window.SetTriggerSource(1);
        window.SetTrigger(EdgeTrigger::Edge::Rising, -5);
        QanSimAdvanceClock(100000);
        ReadUpTo(window, 21000);
        QVERIFY2(
            LabelText(window, "trace").startsWith(QStringLiteral("triggered by a rising edge of channel 1 through -5")),
            qPrintable(LabelText(window, "trace")));
        double at = window.TriggerUs();
        QCOMPARE(std::lround(at / 100) % 100, 84);  // 84 + 25 is 9 of a pass: 2 sin(2π 0.09) ≥ 1 > 2 sin(2π 0.08)
        for (int c = 0; c < 3; ++c)
            CheckTraceAgainst(
                plot, [&](double ms) { return wave(c, size_t(std::floor((ms * 1000 + at) / 100 + 1e-6)) % 100); }, 0.1,
                plot->graph(c)->pen().color());
    }
};

QTEST_MAIN(TestFollow)
#include "test_follow.moc"
