// SPDX-License-Identifier: GPL-3.0-or-later
// Two real boards started together: the kernel's virtual boards comedi_test
// as /dev/comedi0 and /dev/comedi1 inside the test VM (tools/vm/run), each
// armed (its command set up and its buffer primed) and then started by one
// QanTriggerAoBoards, what each output read back through its own loopback,
// and each board's start instant read there on the kernel's clock.
#include <QTest>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "board_calls.h"
#include "inbox.h"
#include "loopback.h"
#include "loopback_start.h"

namespace {

using namespace loopback_start;

uint16_t OpenTo(Inbox &inbox, const char *name)
{
    uint16_t id = Open(name);
    return id && QanResetDevice(id) == QAN_SUCCESS && QanSetAoEvent(id, inbox.hwnd, AO_EVENT_MASK) == QAN_SUCCESS ? id
                                                                                                                  : 0;
}

// Arms one pass of `scans` scans of `value` on channel 0 in -5 - +5V.
int32_t ArmSteady(uint16_t id, float value, int scans, float clockUs)
{
    std::vector<float> samples(size_t(scans), value);
    if (int32_t s = QanSetAoRangeAll(id, 1))
        return s;
    if (int32_t s = QanSetAoRepeatTimes(id, 1))
        return s;
    if (int32_t s = QanSetAoSamplingClock(id, clockUs))
        return s;
    if (int32_t s = QanSetAoSamplingDataEx(id, int32_t(samples.size()), samples.data()))
        return s;
    if (int32_t s = QanEnableAo(id, 0))
        return s;
    return QanArmAo(id);
}

double Us(int64_t ns)
{
    return double(ns) / 1000.0;
}

}  // namespace

class TestComediTogether : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QanSimReset();
        m_first = OpenTo(m_firstInbox, "comedi0");
        m_second = OpenTo(m_secondInbox, "comedi1");
        QVERIFY2(m_first && m_second, "no /dev/comedi0 and /dev/comedi1");
        QVERIFY(m_first < m_second);  // the trigger goes in the order of the ids
    }
    void cleanup() { QanSimReset(); }

    // Each on its own clock, neither outputs until the one trigger of both;
    // a trigger that names a board not armed starts none.
    void armedBoardsWaitForOneTrigger()
    {
        Loopback first("/dev/comedi0"), second("/dev/comedi1");
        uint16_t both[] = {m_first, m_second};
        QCOMPARE(ArmSteady(m_first, 3.0f, 50, 1000), QAN_SUCCESS);  // 50 ms at 1 ms
        QCOMPARE(QanTriggerAoBoards(both, 2), QAN_ERR_NOT_ARMED);
        QCOMPARE(QanStartAo(m_first), QAN_ERR_BUSY);                  // still armed
        QCOMPARE(ArmSteady(m_second, -2.0f, 100, 500), QAN_SUCCESS);  // 50 ms at 0.5 ms
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        QCOMPARE(first.Code(), ExpectedCode(0.0, -5, 5));
        QCOMPARE(second.Code(), ExpectedCode(0.0, -5, 5));
        QVERIFY(!m_firstInbox.WaitFor(AOM_OUTPUT_START, 0.01));

        QCOMPARE(QanTriggerAoBoards(both, 2), QAN_SUCCESS);
        QVERIFY(m_firstInbox.WaitFor(AOM_OUTPUT_END, 2));
        QVERIFY(m_secondInbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(first.Code(), ExpectedCode(3.0, -5, 5));
        QCOMPARE(second.Code(), ExpectedCode(-2.0, -5, 5));
        QCOMPARE(QanTriggerAoBoards(both, 2), QAN_ERR_NOT_ARMED);
    }

    // Both boards start within the one call, the lower id first; the skew
    // between them is printed with the bounds the loopbacks give it.
    void startsBothWithinTheTriggerCall()
    {
        Loopback first("/dev/comedi0"), second("/dev/comedi1");
        QCOMPARE(ArmRamp(m_first), QAN_SUCCESS);
        QCOMPARE(ArmRamp(m_second), QAN_SUCCESS);
        uint16_t both[] = {m_first, m_second};
        auto before = Clock::now();
        QCOMPARE(QanTriggerAoBoards(both, 2), QAN_SUCCESS);
        auto after = Clock::now();
        std::vector<Bounds> starts = StartInstants({&first, &second}, before, 0.3);
        QVERIFY(starts[0].Known() && starts[1].Known());
        for (const Bounds &start : starts) {
            QVERIFY2(start.lowNs <= Ns(after) && start.highNs >= Ns(before),
                qPrintable(QString("started %1 to %2 us from the call's begin, which took %3 us")
                               .arg(Us(start.lowNs - Ns(before)))
                               .arg(Us(start.highNs - Ns(before)))
                               .arg(Us(Ns(after) - Ns(before)))));
        }
        QVERIFY(starts[0].lowNs <= starts[1].highNs);
        std::printf("two boards triggered together: comedi1 started %.1f us after comedi0 (%.1f to %.1f us, from %d "
                    "and %d ticks); the call took %.1f us\n",
            Us(starts[1].MiddleNs() - starts[0].MiddleNs()), Us(starts[1].lowNs - starts[0].highNs),
            Us(starts[1].highNs - starts[0].lowNs), starts[0].ticks, starts[1].ticks, Us(Ns(after) - Ns(before)));
    }

    // The measure against what the host knows: boards triggered one by one
    // with 20 ms between (several of the driver's ticks) start that far apart.
    void readsADeliberateDelayBack()
    {
        Loopback first("/dev/comedi0"), second("/dev/comedi1");
        QCOMPARE(ArmRamp(m_first), QAN_SUCCESS);
        QCOMPARE(ArmRamp(m_second), QAN_SUCCESS);
        auto beforeFirst = Clock::now();
        QCOMPARE(QanTriggerAo(m_first), QAN_SUCCESS);
        auto afterFirst = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto beforeSecond = Clock::now();
        QCOMPARE(QanTriggerAo(m_second), QAN_SUCCESS);
        auto afterSecond = Clock::now();
        std::vector<Bounds> starts = StartInstants({&first, &second}, beforeFirst, 0.3);
        QVERIFY(starts[0].Known() && starts[1].Known());
        int64_t least = Ns(beforeSecond) - Ns(afterFirst), most = Ns(afterSecond) - Ns(beforeFirst);
        int64_t low = starts[1].lowNs - starts[0].highNs, high = starts[1].highNs - starts[0].lowNs;
        std::printf("triggered %.1f to %.1f us apart; the loopbacks say %.1f to %.1f us\n", Us(least), Us(most),
            Us(low), Us(high));
        QVERIFY(low <= most && high >= least);
    }

private:
    Inbox m_firstInbox, m_secondInbox;
    uint16_t m_first = 0, m_second = 0;
};

QTEST_GUILESS_MAIN(TestComediTogether)
#include "test_comedi_together.moc"
