// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's reader of a capture that several boards of the real
// library write at once: each line read, with its board where it names one.
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "capture_follower.h"
#include "qandex.h"
#include "qandex_sim.h"

namespace {

// Outputs `volts` on each board named, together, at a 100 us clock for 200 ms.
bool Output(const std::vector<std::pair<const char *, float>> &boards)
{
    std::vector<uint16_t> ids;
    for (auto [name, volts] : boards) {
        uint16_t id = 0;
        std::vector<float> level(100, volts);
        if (QanInit(name, &id) != QAN_SUCCESS || QanSetAoRepeatTimes(id, 0) != QAN_SUCCESS ||
            QanSetAoSamplingClock(id, 100) != QAN_SUCCESS ||
            QanSetAoSamplingDataEx(id, int32_t(level.size()), level.data()) != QAN_SUCCESS ||
            QanEnableAo(id, 0) != QAN_SUCCESS)
            return false;
        ids.push_back(id);
    }
    for (uint16_t id : ids)
        if (QanStartAo(id) != QAN_SUCCESS)
            return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (uint16_t id : ids)
        if (QanStopAo(id) != QAN_SUCCESS || QanExit(id) != QAN_SUCCESS)
            return false;
    return QanSimWaitForCaptures(10000) != 0;
}

}  // namespace

class TestCaptureReader : public QObject {
    Q_OBJECT

private slots:
    void readsEachBoardsLines_data()
    {
        QTest::addColumn<int>("boards");
        QTest::newRow("one board: no board named") << 1;
        QTest::newRow("two boards: each named") << 2;
    }

    void readsEachBoardsLines()
    {
        QFETCH(int, boards);
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        qputenv("QANDEX_CAPTURE", path.toUtf8());
        std::vector<std::pair<const char *, float>> outputs = {{"QAN001", 1.0f}, {"QAN002", 2.0f}};
        outputs.resize(size_t(boards));
        QVERIFY(Output(outputs));
        qunsetenv("QANDEX_CAPTURE");

        CaptureFollower follower(path);
        std::vector<CaptureSample> samples;
        QCOMPARE(follower.Read(samples), CaptureFollower::Poll::Read);
        QCOMPARE(follower.SkippedLines(), uint64_t(0));
        QVERIFY(samples.size() > 1000);
        if (boards == 1) {
            QVERIFY(follower.Boards().empty());
            for (const CaptureSample &s : samples)
                QCOMPARE(s.board, 0u);
            return;
        }
        QCOMPARE(follower.Boards().size(), size_t(2));
        // Each board's own scans, in order; a line that names no board
        // (written while its board wrote alone) is told by its value.
        std::map<std::string, uint64_t> next;
        uint64_t named = 0;
        for (const CaptureSample &s : samples) {
            std::string board = s.board ? follower.Boards().at(s.board - 1) : s.value < 1.5 ? "QAN001" : "QAN002";
            QVERIFY2(std::abs(s.value - (board == "QAN001" ? 1.0 : 2.0)) < 1e-3, board.c_str());
            QCOMPARE(s.index, next[board]++);
            QCOMPARE(s.channel, 0u);
            named += s.board != 0;
        }
        QVERIFY(named > samples.size() / 2);
    }
};

int main(int argc, char **argv)
{
    qputenv("QANDEX_BOARDS", "QAN001,QAN002");
    QCoreApplication app(argc, argv);
    TestCaptureReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_capture_reader.moc"
