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
    // Both boards' timers on one processor's wheel, so that they tick together.
    void initTestCase() { QVERIFY(PinToOneProcessor()); }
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
    // between them is printed with what the loopbacks tell of it.
    void startsBothWithinTheTriggerCall()
    {
        Loopback first("/dev/comedi0"), second("/dev/comedi1");
        QCOMPARE(ArmRamp(m_first), QAN_SUCCESS);
        QCOMPARE(ArmRamp(m_second), QAN_SUCCESS);
        uint16_t both[] = {m_first, m_second};
        auto before = Clock::now();
        QCOMPARE(QanTriggerAoBoards(both, 2), QAN_SUCCESS);
        auto after = Clock::now();
        TwoStarts starts = PollStarts(first, second, before, 0.5);
        QVERIFY(starts.first.Known() && starts.second.Known());
        for (const Bounds &start : {starts.first, starts.second}) {
            QVERIFY2(start.lowNs <= Ns(after) && start.highNs >= Ns(before),
                qPrintable(QString("started %1 to %2 us from the call's begin, which took %3 us")
                               .arg(Us(start.lowNs - Ns(before)))
                               .arg(Us(start.highNs - Ns(before)))
                               .arg(Us(Ns(after) - Ns(before)))));
        }
        QVERIFY(starts.SkewHighNs() >= 0);
        TickSkew ticks = QuartileSkew(starts.differences);
        std::printf("two boards triggered together: comedi1 started %.1f to %.1f us after comedi0 by their starts, "
                    "%.1f to %.1f us by %zu ticks; the call took %.1f us\n",
            Us(starts.SkewLowNs()), Us(starts.SkewHighNs()), ticks.lowUs, ticks.highUs, starts.differences.size(),
            Us(Ns(after) - Ns(before)));
    }

    // The measures against what the host knows: boards triggered one by one
    // with 20 ms between (several of the driver's ticks) start that far
    // apart, by their starts, and by the ticks where the timers ticked
    // together (their quartiles within the starts' bounds).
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
        TwoStarts starts = PollStarts(first, second, beforeFirst, 0.5);
        QVERIFY(starts.first.Known() && starts.second.Known());
        double least = Us(Ns(beforeSecond) - Ns(afterFirst)), most = Us(Ns(afterSecond) - Ns(beforeFirst));
        double low = Us(starts.SkewLowNs()), high = Us(starts.SkewHighNs());
        TickSkew ticks = QuartileSkew(starts.differences);
        std::printf("triggered %.1f to %.1f us apart; the starts say %.1f to %.1f us, the ticks %.1f to %.1f us\n",
            least, most, low, high, ticks.lowUs, ticks.highUs);
        QVERIFY(low <= most && high >= least);
        if (!starts.differences.empty() && ticks.lowUs >= low && ticks.highUs <= high)
            QVERIFY(ticks.lowUs <= most && ticks.highUs >= least);
    }

private:
    Inbox m_firstInbox, m_secondInbox;
    uint16_t m_first = 0, m_second = 0;
};

QTEST_GUILESS_MAIN(TestComediTogether)
#include "test_comedi_together.moc"
