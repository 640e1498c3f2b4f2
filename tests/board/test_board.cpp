// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board through its C interface: argument checks, the busy
// rules, passes and notifications on the hand-driven clock, the converter,
// copies of the samples, and real-time output on the monotonic clock.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board_calls.h"
#include "inbox.h"
#include "stderr_capture.h"

namespace {

// Opens the board and readies it to output `samples` once (repeat 1) or repeatedly (0).
uint16_t Ready(const std::vector<float> &samples, int32_t repeat, float clockUs, HWND window = nullptr)
{
    // Statuses of the calls below are not checked here. A test that hands in an empty vector gets
    // a board with clock, repeat count and channel set but no samples, because a count of 0 is
    // refused. The board is left idle, so a test can still change its range or events before
    // starting it.
    uint16_t id = Open();
    if (window)
        QanSetAoEvent(id, window, AO_EVENT_MASK);
    QanSetAoRepeatTimes(id, repeat);
    QanSetAoSamplingClock(id, clockUs);
    QanSetAoSamplingDataEx(id, int32_t(samples.size()), samples.data());
    QanEnableAo(id, 0);
    return id;
}

// Reads the value the simulated output holds now. It begins as NaN so that a refused call cannot
// look like a real reading: NaN matches none of the finite values the tests expect.
double Value(uint16_t id)
{
    double v = std::nan("");
    QanSimOutputValue(id, &v);
    return v;
}

const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. The simulator's state belongs to the process and not to this object, so the
// tests are kept apart only by the resets in init and cleanup.
class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    // Runs after a failed or skipped test too. QCOMPARE, QVERIFY and QSKIP return from the middle
    // of a test, which can leave a board running, and this reset keeps that from reaching the next
    // one.
    void cleanup() { QanSimReset(); }

    void opensBoardsByNameOnly()
    {
        uint16_t id = 0;
        QCOMPARE(QanInit("QAN000", &id), QAN_SUCCESS);
        QVERIFY(id != 0 && id != 0xFFFF);
        // Opening a board that is already open succeeds and gives the same id, so two callers
        // share one board rather than getting two.
        uint16_t again = 0;
        QCOMPARE(QanInit("QAN000", &again), QAN_SUCCESS);
        QCOMPARE(again, id);

        // 77 is a marker: the refused calls below must leave the caller's variable as it was,
        // which is checked once after them all.
        uint16_t untouched = 77;
        // Near misses of the one good name: another number, an empty name, wrong case, a trailing
        // space and two paths. The name has to match exactly and is not taken as a path to open.
        for (const char *name : {"QAN001", "", "qan000", "QAN000 ", "../QAN000", "/dev/null"})
            QCOMPARE(QanInit(name, &untouched), QAN_ERR_DEVICE_NAME);
        QCOMPARE(QanInit(nullptr, &untouched), QAN_ERR_DEVICE_NAME);
        QCOMPARE(QanInit("QAN000", nullptr), QAN_ERR_NULL_POINTER);
        QCOMPARE(untouched, uint16_t(77));

        QCOMPARE(QanExit(id), QAN_SUCCESS);
        // The id is dead as soon as the board is closed, so a call with it is refused as an
        // unknown id.
        QCOMPARE(QanResetDevice(id), QAN_ERR_DEVICE_ID);
        uint16_t reopened = 0;
        QCOMPARE(QanInit("QAN000", &reopened), QAN_SUCCESS);
        QVERIFY(reopened != id);  // a released id is not handed out again at once
    }

    void refusesIdsItDidNotIssue()
    {
        uint16_t released = Open();
        QanExit(released);
        uint16_t open = Open();
        float sample = 0;
        int32_t count = 0;
        // Four kinds of bad id: the two values that are never issued, one that was not handed out,
        // and one that was valid until its QanExit. A board is open meanwhile, so the refusals
        // come from the id and not from the lack of a board.
        for (uint16_t id : {uint16_t(0), uint16_t(0xFFFF), uint16_t(open + 100), released}) {
            // The other arguments are mostly acceptable ones, and the id error has to win even
            // where they are not, as with the zero-sized event mask and null window.
            QCOMPARE(QanResetProcess(id), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanResetDevice(id), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoChannels(id, 1), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoMemoryType(id, 1), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoEventSamplingTimes(id, 1), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoEvent(id, nullptr, 0), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoRangeAll(id, 0), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanResetAoMemory(id), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoRepeatTimes(id, 1), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoSamplingClock(id, 1000), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanSetAoSamplingDataEx(id, 1, &sample), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanEnableAo(id, 0), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanStartAo(id), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanStopAo(id), QAN_ERR_DEVICE_ID);
            QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_ERR_DEVICE_ID);
            // Closing comes last in the row; for the released id this is a second QanExit, which
            // is refused like the other calls.
            QCOMPARE(QanExit(id), QAN_ERR_DEVICE_ID);
        }
    }

    // Feeds each setter values at and just past its limits on one idle board. The calls are
    // lambdas in a table, so a failure can name its row.
    void checksArguments()
    {
        uint16_t id = Open();
        Inbox inbox;
        float one = 1;
        const float nan = std::nanf("");
        // Steps on the one board, made in this order as the loop comes to
        // them: a row sees the board as the rows above it left it ("start, no
        // channel" comes after "data 1", and no row above enables a channel).
        struct Step {
            const char *what;
            std::function<int32_t()> call;
            int32_t expected;
        };
        // Limits are tried from both sides: 1 and 1e7 are accepted as clocks while 0.5 and
        // 1.0001e7 are not. The oversized data row passes a pointer to a single float, so the
        // count must be refused before the samples are read. "start, no data" runs with no channel
        // enabled either, which fixes the order of the checks: data first, then channel.
        const Step steps[] = {
            {"channels 0", [&] { return QanSetAoChannels(id, 0); }, QAN_ERR_CHANNELS},
            {"channels 2", [&] { return QanSetAoChannels(id, 2); }, QAN_ERR_CHANNELS},
            {"channels 1", [&] { return QanSetAoChannels(id, 1); }, QAN_SUCCESS},
            {"memory type 2", [&] { return QanSetAoMemoryType(id, 2); }, QAN_ERR_MEMORY_TYPE},
            {"memory type -1", [&] { return QanSetAoMemoryType(id, -1); }, QAN_ERR_MEMORY_TYPE},
            {"memory FIFO", [&] { return QanSetAoMemoryType(id, 0); }, QAN_SUCCESS},
            {"memory ring", [&] { return QanSetAoMemoryType(id, 1); }, QAN_SUCCESS},
            {"event times 0", [&] { return QanSetAoEventSamplingTimes(id, 0); }, QAN_ERR_EVENT_TIMES},
            {"event times 1", [&] { return QanSetAoEventSamplingTimes(id, 1); }, QAN_SUCCESS},
            {"mask, no window", [&] { return QanSetAoEvent(id, nullptr, AO_EVENT_MASK); }, QAN_ERR_EVENT_MASK},
            {"unknown mask bit", [&] { return QanSetAoEvent(id, inbox.hwnd, 0x1); }, QAN_ERR_EVENT_MASK},
            {"no events", [&] { return QanSetAoEvent(id, nullptr, 0); }, QAN_SUCCESS},
            {"range 15", [&] { return QanSetAoRangeAll(id, 15); }, QAN_ERR_RANGE},
            {"range 49", [&] { return QanSetAoRangeAll(id, 49); }, QAN_ERR_RANGE},
            {"range 63", [&] { return QanSetAoRangeAll(id, 63); }, QAN_ERR_RANGE},
            {"range -1", [&] { return QanSetAoRangeAll(id, -1); }, QAN_ERR_RANGE},
            {"range 151", [&] { return QanSetAoRangeAll(id, 151); }, QAN_ERR_RANGE},
            {"repeat -1", [&] { return QanSetAoRepeatTimes(id, -1); }, QAN_ERR_REPEAT_TIMES},
            {"clock 0.5", [&] { return QanSetAoSamplingClock(id, 0.5f); }, QAN_ERR_CLOCK},
            {"clock 1e7+", [&] { return QanSetAoSamplingClock(id, 1.0001e7f); }, QAN_ERR_CLOCK},
            {"clock -1000", [&] { return QanSetAoSamplingClock(id, -1000); }, QAN_ERR_CLOCK},
            {"clock nan", [&] { return QanSetAoSamplingClock(id, nan); }, QAN_ERR_CLOCK},
            {"clock inf", [&] { return QanSetAoSamplingClock(id, kInf); }, QAN_ERR_CLOCK},
            {"clock 1", [&] { return QanSetAoSamplingClock(id, 1); }, QAN_SUCCESS},
            {"clock 1e7", [&] { return QanSetAoSamplingClock(id, 1e7f); }, QAN_SUCCESS},
            {"data null", [&] { return QanSetAoSamplingDataEx(id, 1, nullptr); }, QAN_ERR_NULL_POINTER},
            {"data 0", [&] { return QanSetAoSamplingDataEx(id, 0, &one); }, QAN_ERR_SAMPLE_COUNT},
            {"data -1", [&] { return QanSetAoSamplingDataEx(id, -1, &one); }, QAN_ERR_SAMPLE_COUNT},
            {"data too many", [&] { return QanSetAoSamplingDataEx(id, QAN_AO_MEMORY_SAMPLES + 1, &one); },
                QAN_ERR_SAMPLE_COUNT},
            {"enable 1", [&] { return QanEnableAo(id, 1); }, QAN_ERR_CHANNEL_NUMBER},
            {"enable -1", [&] { return QanEnableAo(id, -1); }, QAN_ERR_CHANNEL_NUMBER},
            {"start, no data", [&] { return QanStartAo(id); }, QAN_ERR_NO_DATA},
            {"count null", [&] { return QanGetAoRepeatCount(id, nullptr); }, QAN_ERR_NULL_POINTER},
            {"data 1", [&] { return QanSetAoSamplingDataEx(id, 1, &one); }, QAN_SUCCESS},
            {"start, no channel", [&] { return QanStartAo(id); }, QAN_ERR_NO_CHANNEL},
            {"stop, idle", [&] { return QanStopAo(id); }, QAN_SUCCESS},
        };
        for (const Step &step : steps) {
            int32_t status = step.call();
            // QVERIFY2 is used instead of QCOMPARE because the same line serves the whole table,
            // and the row's text is what tells which step failed.
            QVERIFY2(status == step.expected,
                qPrintable(QString("%1: %2, expected %3").arg(step.what).arg(status).arg(step.expected)));
        }
        // The accepted range codes lie in separate groups. These are the ends of the groups, and
        // 15, 49, 63 and 151 in the table above are neighbours just outside them.
        for (int code : {0, 1, 14, 50, 62, 100, 101, 150})
            QCOMPARE(QanSetAoRangeAll(id, int16_t(code)), QAN_SUCCESS);
    }

    void changesNothingWhileOutputRuns()
    {
        // On the manual clock time moves only when a test advances it. Here it is never advanced,
        // so the output started below is certain to be still running at every check.
        QanSimUseManualClock(1);
        std::vector<float> wave{1, 2, 3};
        uint16_t id = Ready(wave, 0, 10);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_ERR_BUSY);
        // The arguments in these calls would be accepted on an idle board, so the running output
        // is the only reason for a refusal.
        QCOMPARE(QanResetAoMemory(id), QAN_ERR_BUSY);
        QCOMPARE(QanSetAoRepeatTimes(id, 1), QAN_ERR_BUSY);
        QCOMPARE(QanSetAoSamplingClock(id, 5), QAN_ERR_BUSY);
        QCOMPARE(QanSetAoSamplingDataEx(id, 3, wave.data()), QAN_ERR_BUSY);
        QCOMPARE(QanEnableAo(id, 0), QAN_ERR_BUSY);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_ERR_BUSY);
        QCOMPARE(QanSetAoChannels(id, 1), QAN_ERR_BUSY);
        int32_t count = -1;
        // Reading the count is allowed during output. It is 0 because the clock has not moved.
        QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_SUCCESS);
        QCOMPARE(count, 0);
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        // Stopping is idempotent: a second stop on an idle board succeeds too.
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QCOMPARE(QanResetAoMemory(id), QAN_SUCCESS);
        // Shows that the memory reset, refused while output ran, has now really emptied the
        // memory: the same board that started before has nothing to output.
        QCOMPARE(QanStartAo(id), QAN_ERR_NO_DATA);
    }

    void countsPassesAndPostsTheirMessages()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        // Four samples of 100 us make a pass of 400 us, and three passes end at 1200 us. The steps
        // below stop at 399, 400 and 1200.
        uint16_t id = Ready({0.5f, -0.5f, 0.25f, 0}, 3, 100, inbox.hwnd);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        int32_t count = -1;
        QanSimAdvanceClock(399);  // one sample short of a pass
        QanGetAoRepeatCount(id, &count);
        QCOMPARE(count, 0);
        // The output has started, yet nothing is waiting: AO_EVENT_MASK does not select the start
        // notice, which has to be asked for by its own bit.
        QVERIFY(inbox.Take().empty());

        QanSimAdvanceClock(1);
        QanGetAoRepeatCount(id, &count);
        QCOMPARE(count, 1);
        // Take empties the inbox as it reads it, so each check sees only what was posted since the
        // one before.
        QCOMPARE(inbox.Take(), std::vector<UINT>{AOM_REPEAT_COUNT});

        QanSimAdvanceClock(800);  // the last two passes in one step
        QanGetAoRepeatCount(id, &count);
        QCOMPARE(count, 3);
        // Two passes end in this step but only one repeat message is there, since a second is not
        // posted while the first waits. The end message follows it.
        QCOMPARE(inbox.Take(), (std::vector<UINT>{AOM_REPEAT_COUNT, AOM_OUTPUT_END}));
        QCOMPARE(Value(id), 0.0);  // holds the last sample

        QanSimAdvanceClock(10000);  // nothing after the end
        QanGetAoRepeatCount(id, &count);
        QCOMPARE(count, 3);
        QVERIFY(inbox.Take().empty());

        // A new start counts from 0 again.
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        // Read before the clock moves again, so the 0 comes from the start itself.
        QanGetAoRepeatCount(id, &count);
        QCOMPARE(count, 0);
    }

    void repeatsUntilStopped()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        // Repeat 0 means no end. Two samples of 1 us make a pass of 2 us, the step used in the
        // loop.
        uint16_t id = Ready({1, 2}, 0, 1, inbox.hwnd);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        for (int pass = 1; pass <= 12; ++pass) {
            QanSimAdvanceClock(2);
            int32_t count = 0;
            QanGetAoRepeatCount(id, &count);
            QCOMPARE(count, pass);
            // Taking the message in each round matters: one left waiting would hold back the next,
            // and the following round would find the wrong number.
            QCOMPARE(inbox.Take(), std::vector<UINT>{AOM_REPEAT_COUNT});
        }
        QanStopAo(id);
        QanSimAdvanceClock(100);
        // 100 us would have been 50 more passes, so an empty inbox shows that the stop ended the
        // output and not only the notices.
        QVERIFY(inbox.Take().empty());
    }

    // A window that is slow to handle its messages must not have its queue filled. At most one
    // message of a kind waits, and the reader learns how much happened from the count.
    void postsNoSecondMessageWhileOneWaits()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        uint16_t id = Ready({0}, 0, 1, inbox.hwnd);
        QanStartAo(id);
        // One sample of 1 us is a whole pass, so this makes 100000 passes with nobody taking
        // messages.
        for (int i = 0; i < 100000; ++i)
            QanSimAdvanceClock(1);
        // Raised twice to show that the rule holds for error messages as well, and that a waiting
        // repeat message does not block one of another kind.
        QanSimRaiseClockError(id);
        QanSimRaiseClockError(id);
        QCOMPARE(inbox.Take(), (std::vector<UINT>{AOM_REPEAT_COUNT, AOM_CLOCK_ERROR}));
        int32_t count = 0;
        QanGetAoRepeatCount(id, &count);
        QCOMPARE(count, 100000);  // nothing lost: the count is read when handled
        // With the old message taken, the next pass posts again, so the notices do not dry up
        // after the first.
        QanSimAdvanceClock(1);
        QCOMPARE(inbox.Take(), std::vector<UINT>{AOM_REPEAT_COUNT});
    }

    void postsOnlyWhatTheMaskSelects()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        uint16_t id = Ready({0}, 1, 1);
        // Ready was given no window and so set no events; this call selects just start and end.
        // The pass that completes and the converter error raised below must then leave no message.
        QCOMPARE(QanSetAoEvent(id, inbox.hwnd, AO_EVENT_OUTPUT_START | AO_EVENT_OUTPUT_END), QAN_SUCCESS);
        QanStartAo(id);
        QanSimAdvanceClock(5);
        QanSimRaiseDaError(id);
        QCOMPARE(inbox.Take(), (std::vector<UINT>{AOM_OUTPUT_START, AOM_OUTPUT_END}));
    }

    // Checks the path from sample to output: clamp to the range, then round to the nearest of
    // 65536 codes, with each row giving a range, a sample and the value expected.
    void convertsLikeA16BitConverter()
    {
        QanSimUseManualClock(1);
        struct Case {
            int16_t range;
            float sample;
            double produced;
        };
        // The range of code 0 runs from -10 to 10 in 65536 steps, so one step is 20 / 65536, about
        // 0.000305. The lowest code gives exactly -10 but the highest, 65535, gives one step less
        // than 10.
        const double lsb10 = 20.0 / 65536;
        // For the sample 1.0, 1 / lsb10 is 3276.8, so the nearest code lies 3277 steps above zero
        // and the output is about 1.000061. std::remainder gives the signed distance to that step,
        // -0.2 of a step, and subtracting it lands on the code. The float 0.005f is itself about
        // 1e-10 away from 0.005, more than the tolerance, so its row too passes only through the
        // rounding.
        const Case cases[] = {
            {0, 0.0f, 0.0},
            {0, 10.0f, 10 - lsb10},  // the top code
            {0, 11.0f, 10 - lsb10},  // clamped
            {0, -10.0f, -10},
            {0, -1e30f, -10},
            {0, kInf, 10 - lsb10},
            {0, -kInf, -10},
            {0, 1.0f, 1.0f - std::remainder(1.0, lsb10)},
            {0, float(lsb10 * 0.49), 0.0},  // to the nearest code
            {0, float(lsb10 * 0.51), lsb10},
            {50, -1.0f, 0.0},
            {50, 5.0f, 5.0},
            {101, 0.0f, 4.0},  // below 4 mA
            {101, 12.0f, 12.0},
            {150, 3.0f, 3.0},
            {14, 0.005f, 0.005},
        };
        for (const Case &c : cases) {
            // The previous row's single pass has ended by now, so the board is idle and takes new
            // samples. The range is set after the samples are loaded and still applies to them.
            uint16_t id = Ready({c.sample}, 1, 1);
            QCOMPARE(QanSetAoRangeAll(id, c.range), QAN_SUCCESS);
            QanStartAo(id);
            QanSimAdvanceClock(1);
            double v = Value(id);
            // The tolerance is far below one step of the converter, so a result that is one code
            // off fails.
            QVERIFY2(std::fabs(v - c.produced) < 1e-12,
                qPrintable(QString("range %1, sample %2: %3").arg(c.range).arg(c.sample).arg(v, 0, 'g', 17)));
        }
    }

    // NaN has no place in a range, so clamping cannot deal with it; it is output as 0 and
    // reported.
    void nanGivesZeroAndAConversionError()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        uint16_t id = Ready({5.0f, std::nanf("")}, 1, 1, inbox.hwnd);
        QanStartAo(id);
        // The clock has not moved, yet the error for the second sample is already there: the
        // samples are converted when output starts, not when they fall due.
        QCOMPARE(inbox.Take(), std::vector<UINT>{AOM_DA_ERROR});
        QanSimAdvanceClock(2);
        // Both samples have been output, so the value held is the one that NaN was turned into.
        QCOMPARE(Value(id), 0.0);
    }

    void holdsItsValueUntilAReset()
    {
        QanSimUseManualClock(1);
        uint16_t id = Ready({2.5f, 5.0f, 7.5f}, 0, 10);
        QanSetAoRangeAll(id, 101);
        // The board is idle and nothing has been output: setting the range alone moves the output,
        // to 4 for this range, whose lowest value is not 0.
        QCOMPARE(Value(id), 4.0);  // a range change goes to the range's zero
        QanSetAoRangeAll(id, 50);
        QanStartAo(id);
        // Two periods of 10 us pass, so the second sample, 5.0, is the last one out. With repeat 0
        // the output would go on if it were not stopped.
        QanSimAdvanceClock(20);
        QanStopAo(id);
        QCOMPARE(Value(id), 5.0);
        QanSimAdvanceClock(1000);
        QCOMPARE(Value(id), 5.0);
        QanResetDevice(id);
        // The reset puts the output back to 0 and leaves the board open; with a dead id Value
        // would have returned NaN.
        QCOMPARE(Value(id), 0.0);
    }

    // The caller may free or reuse its buffer as soon as the load call returns.
    void keepsItsOwnCopyOfTheSamples()
    {
        QanSimUseManualClock(1);
        auto *samples = new float[3]{1, 2, 3};
        // The empty load inside Ready is refused and ignored. What is wanted from it is the clock,
        // the repeat count and the enabled channel.
        uint16_t id = Ready({}, 0, 1);
        QCOMPARE(QanSetAoSamplingDataEx(id, 3, samples), QAN_SUCCESS);
        // Freed before the start, so an output that still read the caller's memory would be
        // reading freed memory.
        delete[] samples;
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QanSimAdvanceClock(3);
        // No range was set, so this also pins the default to -10 to 10. 3 / lsb is 9830.4, which
        // rounds to 9830 steps, about 2.999878.
        QCOMPARE(Value(id), 3.0f - std::remainder(3.0, 20.0 / 65536));
    }

    void injectedFailuresDoNothingElse()
    {
        uint16_t id = Open();
        // Drops the calls that Open made, so that the list compared at the end holds just the
        // three below.
        QanSimClearCalls();
        QanSimFailNext("QanSetAoRangeAll", -5);
        QCOMPARE(QanSetAoRangeAll(id, 50), -5);
        QCOMPARE(QanSetAoRangeAll(id, 50), QAN_SUCCESS);  // only the next call
        QanSimFailNext("QanInit", 42);
        uint16_t other = 9;
        QCOMPARE(QanInit("QAN000", &other), 42);
        // The injected failure returns before the call does its work, so the caller's id keeps its
        // old value.
        QCOMPARE(other, uint16_t(9));
        // Failed calls are recorded like successful ones, while the simulator's own control calls
        // are not. The id is 1 because the reset in init starts the numbering afresh.
        QCOMPARE(BoardCalls(), (QStringList{"QanSetAoRangeAll(1, 50)", "QanSetAoRangeAll(1, 50)", "QanInit(QAN000)"}));
    }

    void explainsEveryCode()
    {
        // Codes outside the library's own must get a text too, including the extremes of the type,
        // whose digits are the longest to fit in.
        std::vector<int32_t> codes = {0, 1, -1, -5, 99999, INT32_MIN, INT32_MAX};
        // The error codes are consecutive from the first to the last named here, so a new one
        // placed between them is covered without a change to the test.
        for (int32_t code = QAN_ERR_DEVICE_NAME; code <= QAN_ERR_NO_MEMORY; ++code)
            codes.push_back(code);
        for (int32_t code : codes) {
            char text[256];
            // Filling the buffer with a non-zero byte exposes a missing terminator: strnlen then
            // runs to 256 and the length check fails.
            std::memset(text, 'x', sizeof text);
            QCOMPARE(QanGetErrorString(code, text), QAN_SUCCESS);
            size_t length = strnlen(text, sizeof text);
            QVERIFY(length > 0 && length < 256);
            QString decoded = QString::fromUtf8(text);
            // Decoding replaces malformed bytes with a substitute character, so encoding again
            // gives different bytes if, for example, the text was cut in the middle of a
            // character.
            QVERIFY(decoded.toUtf8() == QByteArray(text));                                  // valid UTF-8
            // The range covers hiragana and katakana, so a text in Latin letters alone does not
            // pass.
            QVERIFY2(decoded.contains(QRegularExpression("[\\x{3040}-\\x{30FF}]")), text);  // Japanese
        }
    }

    // What is wrong and what would be right.
    void saysWhatWouldBeRight_data()
    {
        // The second column is a part of the message, not the whole, so the wording around it can
        // change without touching these rows.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown code") << -5 << "不明なエラーです(-5)";
        QTest::newRow("device name: the boards there are")
            << QAN_ERR_DEVICE_NAME
            << "デバイス名が正しくありません。指定できるのは QAN000 と、実ボードの comedi0 などです";
        QTest::newRow("device id: initialise first") << QAN_ERR_DEVICE_ID << "先に初期化処理でボードを開いてください";
        QTest::newRow("clock: the range it takes") << QAN_ERR_CLOCK << "1～10,000,000 µsの範囲で";
        QTest::newRow("range: the codes it takes") << QAN_ERR_RANGE << "0～14、50～62、100、101、150";
        QTest::newRow("busy: stop output first") << QAN_ERR_BUSY << "先に出力を停止してください";
        QTest::newRow("no data: load a waveform") << QAN_ERR_NO_DATA << "先に波形データを読み込んでください";
    }

    void saysWhatWouldBeRight()
    {
        QFETCH(int, code);
        QFETCH(QString, says);
        char text[256];
        QanGetErrorString(code, text);
        QVERIFY2(QString::fromUtf8(text).contains(says), text);
    }

    // A real board's name whose device file is not there is refused as a
    // board that is not there, saying why; a simulated name that is not
    // there still gets the list of the boards that are.
    void saysARealBoardIsNotThere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("by its name") << "comedi5";
        QTest::newRow("by its device file") << "/dev/comedi5";
    }

    // The text for this one code depends on the name last refused, so it has to be fetched right
    // after the failing QanInit. The last three lines show a second refusal replacing the
    // explanation of the first.
    void saysARealBoardIsNotThere()
    {
        QFETCH(QString, name);
        if (QFile::exists("/dev/comedi5"))
            QSKIP("this machine has a /dev/comedi5");
        // Works out from the system which of two reasons applies, so the test holds on machines
        // with and without the kernel module.
        bool loaded = QFile::exists("/sys/class/comedi") || QFile::exists("/proc/comedi");
        QString why = loaded ? "comediは読み込まれていますが、このボードを作ったドライバがありません"
                             : "comediのカーネルモジュールが読み込まれていません";
        uint16_t id = 0;
        char text[256];
        QCOMPARE(QanInit(name.toUtf8().constData(), &id), QAN_ERR_DEVICE_NAME);
        QanGetErrorString(QAN_ERR_DEVICE_NAME, text);
        // The whole text is compared. It names the board and its device file the same way
        // whichever of the two forms was passed in.
        QCOMPARE(QString::fromUtf8(text), "ボードcomedi5はありません。デバイスファイル/dev/comedi5がなく、" + why);
        QCOMPARE(QanInit("QAN999", &id), QAN_ERR_DEVICE_NAME);
        QanGetErrorString(QAN_ERR_DEVICE_NAME, text);
        QCOMPARE(QString::fromUtf8(text),
            QString("デバイス名が正しくありません。指定できるのは QAN000 と、実ボードの comedi0 などです"));
    }

    // The board list is read once per process, so these run in a child.
    void namesTheBoardsThereAre_data()
    {
        QTest::addColumn<QStringList>("boards");
        QTest::newRow("two") << QStringList{"QAN000", "QAN001"};
        QStringList many;
        // BOARD-00 to BOARD-39: 40 names of 8 bytes are 320 bytes even without separators, more
        // than the 255 that the text can hold.
        for (int i = 0; i < 40; ++i)
            many << QString("BOARD-%1").arg(i, 2, 10, QChar('0'));
        QTest::newRow("more than the text holds") << many;
    }

    // Runs this same program with a switch that main answers before it starts any test, and takes
    // the printed message apart to compare the names in it with those given.
    void namesTheBoardsThereAre()
    {
        QFETCH(QStringList, boards);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QANDEX_BOARDS", boards.join(','));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"-child-device-name-text"});
        QVERIFY(child.waitForFinished(30000));
        QByteArray text = child.readAllStandardOutput();
        // The caller's buffer has 256 bytes and one of them is the terminator.
        QVERIFY2(text.size() <= 255, text);
        // The first group takes the names and the second the ellipsis that marks a list cut short.
        // The end of the sentence must be there even then, so shortening may drop names but not
        // the words after them.
        QRegularExpression form(
            "^デバイス名が正しくありません。指定できるのは (.*?)(…)? と、実ボードの comedi0 などです$");
        QRegularExpressionMatch match = form.match(QString::fromUtf8(text));
        QVERIFY2(match.hasMatch(), text);
        QStringList named = match.captured(1).split("、");
        QCOMPARE(named, boards.mid(0, named.size()));  // whole names, in order
        // The ellipsis must appear exactly when names were left out. The row with two boards has
        // room for both and so must not have it.
        QCOMPARE(match.hasCaptured(2), named.size() < boards.size());
        QVERIFY(named.size() > 1);
    }

    void offersTheBoardsItIsToldOf()
    {
        // The board list is read once per process, so this runs in a child.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QANDEX_BOARDS", "QAN000,QAN001");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"-child-boards"});
        QVERIFY(child.waitForFinished(30000));
        // The child does the checking and reports by its exit code: 0 when both listed boards open
        // under different ids and an unlisted one is refused.
        QCOMPARE(child.exitCode(), 0);
    }

    // Real time from here on.

    void outputsInRealTimeAndCapturesWhatItProduced_data()
    {
        QTest::addColumn<QByteArray>("numbers");  // the locale's numeric part while output runs
        QTest::newRow("C") << QByteArray("C");
        // German numbers use a decimal comma, which in a comma-separated file would split a value
        // into two fields. The capture must be written the same way whatever the locale of the
        // process.
        QTest::newRow("German numbers") << QByteArray("de_DE.UTF-8");
    }

    void outputsInRealTimeAndCapturesWhatItProduced()
    {
        QFETCH(QByteArray, numbers);
        if (!std::setlocale(LC_NUMERIC, numbers.constData()))
            QSKIP(qPrintable("the locale " + numbers + " is not generated here; tools/setup.sh generates it as root"));
        QTemporaryDir dir;
        QByteArray path = dir.filePath("capture.csv").toUtf8();
        // The library takes the capture path from the environment, so it has to be set before the
        // start.
        qputenv("QANDEX_CAPTURE", path);
        Inbox inbox;
        std::vector<float> wave;
        wave.reserve(500);
        // The wave reaches 12 in both directions, while the range set below ends near 5, so a
        // large part of it is clamped.
        for (int i = 0; i < 500; ++i)
            wave.push_back(float(std::sin(i / 20.0) * 12));  // runs past the range, to be clamped
        uint16_t id = Ready(wave, 2, 100, inbox.hwnd);       // 1000 samples of 100 us: 0.1 s
        QanSetAoRangeAll(id, 1);
        auto start = std::chrono::steady_clock::now();
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        auto took = std::chrono::steady_clock::now() - start;
        QVERIFY(took < std::chrono::milliseconds(100));  // returns before its 0.1 s of output have passed
        // Two messages are the final state: the second pass posts no repeat message because the
        // first still waits. Waiting only counts them; taking them here would let a third arrive.
        QTRY_COMPARE_WITH_TIMEOUT(inbox.Waiting(), size_t(2), 10000);
        auto elapsed = std::chrono::steady_clock::now() - start;
        qunsetenv("QANDEX_CAPTURE");
        QCOMPARE(inbox.Take(), (std::vector<UINT>{AOM_REPEAT_COUNT, AOM_OUTPUT_END}));
        // Output paced by the clock cannot end before its 1000 samples of 100 us have passed.
        // There is no tight upper limit, since a loaded machine may be late.
        QVERIFY(elapsed >= std::chrono::milliseconds(100));
        // The end message tells that the output is over, not that the file is complete, so the
        // capture is waited for before it is read.
        QVERIFY(QanSimWaitForCaptures(10000));
        std::setlocale(LC_NUMERIC, "C");  // the capture is read as C numbers, whatever it was written under

        std::ifstream capture(path.constData());
        std::string line;
        size_t k = 0;
        for (; std::getline(capture, line); ++k) {
            double value;
            unsigned long long index;
            double dueUs;
            unsigned code;
            // A line holds the value, the index of the sample, the time it was due in microseconds
            // and the converter code.
            QCOMPARE(std::sscanf(line.c_str(), "%lf,%llu,%lf,%u", &value, &index, &dueUs, &code), 4);
            QCOMPARE(index, k);
            // Index and due time run on across passes: the first sample of the second pass is 500,
            // due at 50000 us, and not 0 again.
            QCOMPARE(dueUs, k * 100.0);
            // Code 1 is the range from -5 to 5, whose top code is one step of 10 / 65536 below 5.
            double expected = std::clamp(double(wave[k % 500]), -5.0, 5 - 10.0 / 65536);
            // Rounding to the nearest code moves a value by at most half a step, which is 5 /
            // 65536.
            QVERIFY2(std::fabs(value - expected) <= 5.0 / 65536 + 1e-12, line.c_str());
            QCOMPARE(value, -5 + code * (10.0 / 65536));
        }
        // Without this an empty or short file would pass, since the loop checks only the lines it
        // finds.
        QCOMPARE(k, size_t(1000));
    }

    // A reader that takes the capture far slower than a 1 us clock makes it:
    // the library goes on answering at once and stops at once, and what the
    // reader gets is the samples in order, with gap lines for those dropped.
    void aSlowCaptureHoldsUpNothing()
    {
        QTemporaryDir dir;
        QByteArray fifo = dir.filePath("capture").toUtf8();
        QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
        QString drained = dir.filePath("drained.csv");
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedChannels);
        // The reader is started before the output, so that the FIFO has somebody at its other end
        // when the library opens it.
        reader.start(QCoreApplication::applicationFilePath(), {"-child-slow-reader", fifo, drained});
        QVERIFY(reader.waitForStarted());
        Stderr messages;
        qputenv("QANDEX_CAPTURE", fifo);
        std::vector<float> wave;
        wave.reserve(1000);
        // A ramp from -10 to 9.9 in steps of 0.1, five times over in the 1000 samples.
        for (int i = 0; i < 1000; ++i)
            wave.push_back(float(i % 200) / 10 - 10);
        uint16_t id = Ready(wave, 0, 1);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        // The path was taken up during the start, so it can be removed at once and no later output
        // captures to the same FIFO.
        qunsetenv("QANDEX_CAPTURE");

        // Generous bounds, for a loaded machine: holding up the library made
        // these seconds and a minute. board_timing measures them.
        using Clock = std::chrono::steady_clock;
        Clock::duration worst{};
        // Lasts as long as the reader's slow phase. The reader takes at most 4 KiB per 10 ms,
        // about 400 kB a second, while a million lines a second of at least 8 bytes are 8 MB, so
        // the capture falls behind by far.
        for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(1500);) {
            int32_t count;
            auto before = Clock::now();
            QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_SUCCESS);
            worst = std::max(worst, Clock::now() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto before = Clock::now();
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        auto stopTook = Clock::now() - before;
        auto ms = [](Clock::duration d) {
            return QString::number(std::chrono::duration<double, std::milli>(d).count());
        };
        QVERIFY2(worst < std::chrono::milliseconds(500), qPrintable("a call took " + ms(worst) + " ms"));
        QVERIFY2(stopTook < std::chrono::milliseconds(1000), qPrintable("the stop took " + ms(stopTook) + " ms"));
        // Read after the stop, so the number is final and can be held against the capture below.
        int32_t passes = 0;
        QanGetAoRepeatCount(id, &passes);

        // The reader ends when the writing side of the FIFO is closed, and it closes its own file
        // before it exits. Only then is the drained copy complete.
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(reader.exitCode(), 0);
        std::ifstream capture(drained.toStdString());
        std::string line;
        // next is the index the following line must have. Samples and gaps both move it on, so
        // together they must cover the indices without holes or overlaps.
        uint64_t next = 0, gaps = 0;
        while (std::getline(capture, line)) {
            unsigned long long lost, from;
            // sscanf gives 2 only for a gap line, as a sample line fails at the first character.
            // With next at 5000, a gap of 300 samples must say that it begins at 5000, and the
            // next sample must be 5300.
            if (std::sscanf(line.c_str(), "# gap: %llu samples lost from index %llu", &lost, &from) == 2) {
                QCOMPARE(from, next);
                QVERIFY(lost > 0);
                next += lost;
                ++gaps;
                continue;
            }
            double value, dueUs;
            unsigned long long index;
            unsigned code;
            QVERIFY2(std::sscanf(line.c_str(), "%lf,%llu,%lf,%u", &value, &index, &dueUs, &code) == 4, line.c_str());
            QCOMPARE(index, next);
            // At 1 us a sample the due time equals the index, also after a gap: dropped lines do
            // not shift the times of those that follow.
            QCOMPARE(dueUs, double(index));
            double lsb = 20.0 / 65536;
            // Computes the code on its own from the wave. For -9.9, 0.1 / lsb is 327.68, so the
            // code is 328 and the value about -9.899902.
            QCOMPARE(double(code), std::clamp(std::nearbyint((wave[index % 1000] + 10.0) / lsb), 0.0, 65535.0));
            QCOMPARE(value, -10 + code * lsb);
            ++next;
        }
        // Every sample produced, written or counted in a gap: at least the passes completed.
        QVERIFY2(next >= uint64_t(passes) * 1000 && next < uint64_t(passes + 1) * 1000,
            qPrintable(QString("%1 samples for %2 passes").arg(next).arg(passes)));
        // If nothing was dropped the test has not tried what it is about, so that counts as a
        // failure.
        QVERIFY2(gaps > 0, "the reader kept up: nothing was dropped");
        // The warning comes once for the whole output, however many gaps there are.
        QCOMPARE(messages.Text().count("cannot keep up"), 1);
    }

    void aCaptureTargetThatFailsEndsOnlyTheCapture_data()
    {
        QTest::addColumn<bool>("fifo");
        // Two ways for a write to fail: a FIFO whose reader has gone, and /dev/full, where writes
        // fail as on a full disk.
        QTest::newRow("reader exits") << true;
        QTest::newRow("disk full") << false;
    }

    // The capture ends with one message; the process, the library and the
    // output go on, and the process's handling of SIGPIPE is left as it was.
    void aCaptureTargetThatFailsEndsOnlyTheCapture()
    {
        QFETCH(bool, fifo);
        QTemporaryDir dir;
        QByteArray target = fifo ? dir.filePath("capture").toUtf8() : QByteArray("/dev/full");
        QProcess reader;
        if (fifo) {
            QVERIFY(mkfifo(target.constData(), 0600) == 0);
            reader.start(QCoreApplication::applicationFilePath(), {"-child-short-reader", target});
            QVERIFY(reader.waitForStarted());
        } else if (access("/dev/full", W_OK) != 0) {
            QSKIP("this machine has no /dev/full");
        }
        struct sigaction before, after;
        // With a null new action this only reads the current one. Writing to a FIFO without a
        // reader raises SIGPIPE, which by default ends the process, so the library has to deal
        // with it without changing the handling for the whole program.
        sigaction(SIGPIPE, nullptr, &before);
        Stderr messages;
        qputenv("QANDEX_CAPTURE", target);
        uint16_t id = Ready({1, 2, 3, 4}, 0, 10);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        qunsetenv("QANDEX_CAPTURE");
        if (fifo)
            QVERIFY(reader.waitForFinished(30000));
        // Polled because the failure shows up only when the capture next writes, some time after
        // the reader has left.
        QTRY_VERIFY_WITH_TIMEOUT(messages.Text().contains("output goes on without it"), 10000);

        int32_t first = 0, later = 0;
        QCOMPARE(QanGetAoRepeatCount(id, &first), QAN_SUCCESS);
        // The comma expression reads the count anew at each try and then compares, so it waits
        // until at least one more pass has been completed after the capture failed.
        QTRY_VERIFY_WITH_TIMEOUT((QanGetAoRepeatCount(id, &later), later > first), 10000);  // output goes on
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        // The setter is refused while output runs, so its success proves that the stop took
        // effect.
        QCOMPARE(QanSetAoRepeatTimes(id, 1), QAN_SUCCESS);  // stopped
        QVERIFY(QanSimWaitForCaptures(10000));
        // Counted after the capture has ended, so a message arriving late would be included.
        QCOMPARE(messages.Text().count("qandex:"), 1);
        sigaction(SIGPIPE, nullptr, &after);
        QVERIFY(after.sa_handler == before.sa_handler);
    }

    void stopsAndReleasesAtOnceWhileRunningFast()
    {
        Inbox inbox;
        uint16_t id = Ready({0}, 0, 1, inbox.hwnd);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QTest::qWait(50);
        int32_t count = 0;
        QanGetAoRepeatCount(id, &count);
        // At 1 us a pass, 50 ms would ideally give 50000. The bound is low so that a loaded
        // machine still passes.
        QVERIFY(count > 1000);
        QVERIFY(inbox.Take().size() <= 2);  // one repeat notice at a time (and perhaps a clock error)
        auto start = std::chrono::steady_clock::now();
        // Closes the board with no stop before it: QanExit must end the running output itself, and
        // quickly.
        QCOMPARE(QanExit(id), QAN_SUCCESS);
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500));
        // Clears what was posted before the exit. A message found after the wait could then only
        // come from output that is still alive.
        inbox.Take();
        QTest::qWait(20);
        QVERIFY(inbox.Take().empty());
    }

    void startAndStopRacingOnOneBoard_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("reset");  // stops by QanResetProcess, not QanStopAo
        // A pass lasts 2 ms here, so with repeat 1 the output also ends by itself during the race,
        // and a stop can meet an output that is just finishing. With repeat 0 only the other
        // thread ends it.
        QTest::newRow("one pass") << 1 << false;
        QTest::newRow("repeated") << 0 << false;
        QTest::newRow("repeated, stopped by a reset") << 0 << true;
    }

    // One thread starting and one stopping the same board as fast as they
    // can, and a third reading the count: every call keeps returning, the
    // board never runs two outputs at once, and a last stop leaves output
    // stopped.
    void startAndStopRacingOnOneBoard()
    {
        QFETCH(int, repeat);
        QFETCH(bool, reset);
        Inbox inbox;
        uint16_t id = Ready({0.5f, -0.5f}, repeat, 1000, inbox.hwnd);
        std::atomic<bool> done{false};
        // Each thread counts the calls that came back in its own slot: starting, stopping, reading
        // the count.
        std::atomic<uint64_t> returned[3] = {0, 0, 0};
        std::atomic<uint64_t> started{0};
        std::atomic<int> ended{0};
        auto race = [&](int which) {
            int32_t count;
            while (!done) {
                if (which == 0)
                    started += QanStartAo(id) == QAN_SUCCESS;
                else if (which == 1)
                    reset ? QanResetProcess(id) : QanStopAo(id);
                else
                    QanGetAoRepeatCount(id, &count);
                ++returned[which];
            }
            ++ended;
        };
        std::thread threads[] = {std::thread(race, 0), std::thread(race, 1), std::thread(race, 2)};

        // This thread makes no library call, so that a deadlock ends the test
        // here with a message rather than at the harness's timeout.
        auto start = std::chrono::steady_clock::now();
        // The race runs for 2 s, after which done asks the threads to leave. ended counts those
        // that did, so if a call hangs the loop goes on until 30 s and then aborts.
        while (ended < 3) {
            QTest::qWait(20);
            // Emptying the inbox lets new messages be posted, so that posting takes part in the
            // race too.
            inbox.Take();
            auto running = std::chrono::steady_clock::now() - start;
            done = running > std::chrono::seconds(2);
            if (running > std::chrono::seconds(30))
                qFatal("a call racing on the board has not returned");
        }
        // Reached only when the three have left their loops, so the joins cannot hang on a library
        // call.
        for (std::thread &t : threads)
            t.join();
        // The starting thread needs no check here, because a start that succeeded, checked next,
        // has also returned.
        QVERIFY(returned[1] > 0 && returned[2] > 0);
        QVERIFY2(started > 0, "no start won the race");

        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QCOMPARE(QanSetAoRepeatTimes(id, repeat), QAN_SUCCESS);  // not busy: output is stopped
        // Taken before the count is read again, so the last two entries are the stop and the
        // setter. They must stand in that order after a log written from three threads.
        QStringList calls = BoardCalls();
        QCOMPARE(calls.mid(calls.size() - 2),
            (QStringList{"QanStopAo(1)", QString("QanSetAoRepeatTimes(1, %1)").arg(repeat)}));
        int32_t before = -1, after = -1;
        QanGetAoRepeatCount(id, &before);
        QTest::qWait(20);
        QanGetAoRepeatCount(id, &after);
        // With repeat 0 an output still running would add about ten passes in 20 ms.
        QCOMPARE(after, before);
        // The highest number of output threads alive together since the reset: a start has to wait
        // for the old output to be gone, or be refused.
        QCOMPARE(QanSimMostOutputThreads(), 1);
    }
};

// A reader of a capture FIFO that takes 4 KiB every 10 ms for its first 1.5 s,
// then the rest as fast as it comes, and keeps what it read in a file.
int SlowReader(const char *fifo, const char *keep)
{
    // Opening a FIFO for reading waits until a writer opens it, so the slow phase timed below
    // begins when the capture begins and not when this process does.
    int in = open(fifo, O_RDONLY);
    FILE *out = std::fopen(keep, "w");
    if (in < 0 || !out)
        return 1;
    auto slowUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    static char buffer[1 << 16];
    for (;;) {
        bool slow = std::chrono::steady_clock::now() < slowUntil;
        ssize_t n = read(in, buffer, slow ? 4096 : sizeof buffer);
        // 0 means that the writer has closed its end, which is the normal way out.
        if (n <= 0)
            break;
        std::fwrite(buffer, 1, size_t(n), out);
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Closing writes out what is still buffered, so a copy that could not be saved completely is
    // reported to the parent, which checks for 0.
    return std::fclose(out) == 0 ? 0 : 1;
}

// A reader of a capture FIFO that goes away after 64 KiB.
int ShortReader(const char *fifo)
{
    int in = open(fifo, O_RDONLY);
    static char buffer[1 << 16];
    for (size_t got = 0; in >= 0 && got < sizeof buffer;) {
        // Asks for no more than what is left of the 64 KiB and overwrites the buffer each time,
        // since the content is not used. Returning then ends the process and closes the reading
        // end, which is what makes the parent's capture fail.
        ssize_t n = read(in, buffer, sizeof buffer - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return 0;
}

// The child switches are answered first, before Qt or a test has touched the library, so a child
// sees the board list fresh from its own environment.
int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "-child-device-name-text") {
        char text[256];
        // No name has been refused in this process, so the text is the general one with the list
        // of boards. It is printed without a newline, as the parent measures and matches exactly
        // these bytes.
        QanGetErrorString(QAN_ERR_DEVICE_NAME, text);
        std::fputs(text, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "-child-boards") {
        uint16_t a = 0, b = 0, c = 0;
        bool ok = QanInit("QAN000", &a) == 0 && QanInit("QAN001", &b) == 0 && a != b &&
            QanInit("QAN002", &c) == QAN_ERR_DEVICE_NAME;
        return ok ? 0 : 1;
    }
    if (argc == 4 && std::string(argv[1]) == "-child-slow-reader")
        return SlowReader(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "-child-short-reader")
        return ShortReader(argv[2]);
    QCoreApplication app(argc, argv);
    // Must come after the application object, because on Unix its constructor switches the process
    // to the locale of the environment.
    std::setlocale(LC_NUMERIC, "C");  // the tests read numbers as C numbers
    TestBoard test;
    // Returns the number of failed tests, so the exit code is 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_board.moc"
