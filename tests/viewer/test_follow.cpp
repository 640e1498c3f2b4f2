// SPDX-License-Identifier: GPL-3.0-or-later
// The live view on a capture file that grows, starts again, is emptied or
// replaced; and on the capture the simulated board itself writes.
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <qcustomplot.h>

#include "follow_window.h"
#include "converter.h"
#include "proc_status.h"
#include "qandex.h"
#include "qandex_sim.h"
#include "sanitizers.h"

namespace {

// Capture lines as the board writes them: value, index, due time in µs, code.
std::string Lines(uint64_t from, uint64_t to, double periodUs = 1000)
{
    std::string text;
    char line[96];
    for (uint64_t k = from; k < to; ++k) {
        std::snprintf(line, sizeof line, "%.17g,%llu,%.3f,%u\n", 0.5 * double(k % 7), static_cast<unsigned long long>(k),
                      k * periodUs, unsigned(k % 7));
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

}  // namespace

class TestFollow : public QObject {
    Q_OBJECT

private slots:
    void showsWhatIsAppended()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        FollowWindow window(path);
        window.show();
        QVERIFY(window.StatusText().startsWith(QStringLiteral("waiting for")));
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
        QCOMPARE(window.LostText(), QStringLiteral("none"));
        Append(path, "# gap: 4 samples lost from index 6\n1.5\n" + Lines(10, 11));
        window.Tick();
        QCOMPARE(window.RunSamples(), 11u);
        QCOMPARE(Plotted(window).size(), 7);
        QVERIFY(window.LostText().startsWith(QStringLiteral("4 samples")));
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
        QCOMPARE(Plotted(window).size(), 5);
        QVERIFY(window.LostText().startsWith(QStringLiteral("5 samples")));
        if (kSanitized)
            return;  // freed memory waits in the sanitizer's quarantine
        QVERIFY2(most - before < 4 * 1024, qPrintable(QString("%1 KiB -> %2 KiB").arg(before).arg(most)));
    }

    void countsRunsAndPasses()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        Append(path, Lines(0, 10));
        FollowWindow window(path);
        QCOMPARE(window.Runs(), 1);
        QCOMPARE(window.PassText(), QStringLiteral("not known: give the samples a pass"));
        window.SetPassLength(4);
        QCOMPARE(window.PassText(), QStringLiteral("2"));

        Append(path, Lines(0, 5));  // output started again
        window.Tick();
        QCOMPARE(window.Runs(), 2);
        QCOMPARE(window.RunSamples(), 5u);
        QCOMPARE(window.PassText(), QStringLiteral("1"));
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
        QVERIFY(window.StatusText().contains(QStringLiteral("started again")));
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
        QCOMPARE(window.PassText(), QStringLiteral("2"));
        const Range &range = *FindRange(1);
        QVector<double> produced;
        for (int k = 0; k < 10; ++k)
            produced << Produced(range, Quantise(range, samples[k % 4]));
        QCOMPARE(Plotted(window), produced);
    }
};

QTEST_MAIN(TestFollow)
#include "test_follow.moc"
