// SPDX-License-Identifier: GPL-3.0-or-later
// Boards started together (QanArmAo, QanTriggerAoBoards) and the software
// start trigger of one board (QanTriggerAo), on the hand-driven clock: their
// first scans fall due at the same instant, each on its own clock, and they
// stay in step.
#include <QTest>

#include <cmath>
#include <vector>

#include "board_calls.h"
#include "inbox.h"

namespace {

// A board with its samples set and channel 0 enabled, at that clock, repeating.
uint16_t ReadyBoard(const char *name, float clockUs, const std::vector<float> &samples)
{
    uint16_t id = Open(name);
    QanSetAoSamplingClock(id, clockUs);
    QanSetAoRepeatTimes(id, 0);
    QanSetAoSamplingDataEx(id, int32_t(samples.size()), samples.data());
    QanEnableAo(id, 0);
    return id;
}

int64_t StartInstant(uint16_t id)
{
    int64_t ns = -2;
    QanSimStartInstant(id, &ns);
    return ns;
}

int64_t Scans(uint16_t id)
{
    int64_t scans = -1, underrun = 0;
    QanGetAoStreamStatus(id, &scans, &underrun);
    return scans;
}

double Value(uint16_t id)
{
    double v = std::nan("");
    QanSimOutputValue(id, &v);
    return v;
}

}  // namespace

class TestBoardTogether : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    // Armed, nothing is output; triggered together, both first scans are due
    // at the trigger's instant, and after 10 s each has output exactly the
    // scans its own clock gives.
    void startsBoardsTogether()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        std::vector<float> ramp{1, 2, 3, 4, 5};
        uint16_t a = ReadyBoard("QAN000", 10, ramp), b = ReadyBoard("QAN001", 7, ramp);
        QCOMPARE(QanSetAoEvent(a, inbox.hwnd, AO_EVENT_MASK | AO_EVENT_OUTPUT_START), QAN_SUCCESS);
        QCOMPARE(QanArmAo(a), QAN_SUCCESS);
        QCOMPARE(QanArmAo(b), QAN_SUCCESS);
        QCOMPARE(QanStartAo(a), QAN_ERR_BUSY);  // armed counts as running
        QCOMPARE(QanSetAoSamplingDataEx(a, 5, ramp.data()), QAN_ERR_BUSY);
        QanSimAdvanceClock(500);
        QCOMPARE(Value(a), 0.0);
        QCOMPARE(Scans(a), int64_t(0));
        QVERIFY(inbox.Take().empty());

        uint16_t ids[] = {b, a};
        QCOMPARE(QanTriggerAoBoards(ids, 2), QAN_SUCCESS);
        QCOMPARE(StartInstant(a), int64_t(500000));
        QCOMPARE(StartInstant(b), StartInstant(a));
        QCOMPARE(inbox.Take(), std::vector<UINT>{AOM_OUTPUT_START});
        for (int step = 0; step < 1000; ++step)
            QanSimAdvanceClock(10000);         // 10 s in all
        QCOMPARE(Scans(a), int64_t(1000000));  // 10 s / 10 us
        QCOMPARE(Scans(b), int64_t(1428571));  // 10 s / 7 us, whole scans
        QCOMPARE(QanTriggerAoBoards(ids, 2), QAN_ERR_NOT_ARMED);
        QCOMPARE(QanStopAo(a), QAN_SUCCESS);
        QCOMPARE(QanStopAo(b), QAN_SUCCESS);
    }

    // One board armed and then triggered on its own, as a script would after
    // preparing its other instruments; a stop disarms.
    void triggersOneBoard()
    {
        QanSimUseManualClock(1);
        std::vector<float> one{2.5f};
        uint16_t id = ReadyBoard("QAN000", 100, one);
        QCOMPARE(QanTriggerAo(id), QAN_ERR_NOT_ARMED);
        QCOMPARE(QanArmAo(id), QAN_SUCCESS);
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QCOMPARE(QanTriggerAo(id), QAN_ERR_NOT_ARMED);
        QCOMPARE(QanArmAo(id), QAN_SUCCESS);
        QanSimAdvanceClock(1000);
        QCOMPARE(QanTriggerAo(id), QAN_SUCCESS);
        QCOMPARE(StartInstant(id), int64_t(1000000));
        QanSimAdvanceClock(99);
        QCOMPARE(Value(id), 0.0);
        QanSimAdvanceClock(1);
        QCOMPARE(Value(id), -10 + std::nearbyint((2.5 + 10) / (20.0 / 65536)) * (20.0 / 65536));
    }

    // A refused trigger starts none of the boards.
    void refusesWholeCalls_data()
    {
        QTest::addColumn<QList<int>>("which");  // 0: the armed board, 1: the one not armed, 9: no board
        QTest::addColumn<int>("status");
        QTest::newRow("one not armed") << QList<int>{0, 1} << QAN_ERR_NOT_ARMED;
        QTest::newRow("no such board") << QList<int>{0, 9} << QAN_ERR_DEVICE_ID;
        QTest::newRow("a board twice") << QList<int>{0, 0} << QAN_ERR_DEVICE_ID;
        QTest::newRow("none") << QList<int>{} << QAN_ERR_DEVICE_ID;
    }
    void refusesWholeCalls()
    {
        QFETCH(QList<int>, which);
        QFETCH(int, status);
        QanSimUseManualClock(1);
        std::vector<float> one{1};
        uint16_t armed = ReadyBoard("QAN000", 10, one), idle = ReadyBoard("QAN001", 10, one);
        QCOMPARE(QanArmAo(armed), QAN_SUCCESS);
        std::vector<uint16_t> ids;
        for (int w : which)
            ids.push_back(w == 0 ? armed : w == 1 ? idle : uint16_t(idle + 10));
        QCOMPARE(QanTriggerAoBoards(ids.empty() ? &armed : ids.data(), int32_t(ids.size())), status);
        QCOMPARE(QanTriggerAoBoards(nullptr, 1), QAN_ERR_NULL_POINTER);
        QVERIFY(QanSimCallCount() > 0);
        QanSimAdvanceClock(100);
        QCOMPARE(Scans(armed), int64_t(0));
        QCOMPARE(QanTriggerAo(armed), QAN_SUCCESS);  // still armed
    }
};

int main(int argc, char **argv)
{
    qputenv("QANDEX_BOARDS", "QAN000,QAN001");  // read at the library's first call
    TestBoardTogether test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_board_together.moc"
