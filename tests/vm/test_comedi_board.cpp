// SPDX-License-Identifier: GPL-3.0-or-later
// A real board through the library's C interface, as the console drives it:
// the kernel's virtual board comedi_test as /dev/comedi0, inside the test VM
// (tools/vm/run). What was output is read back through the board's loopback:
// its analog input channel N reads the last code written to output channel N.
//
// comedi_test outputs every 8 ms the last sample then due, so the checks look
// at timing and held values, not at every sample.
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board_calls.h"
#include "inbox.h"
#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// The set-up the console's initialise button makes.
uint16_t SetUp(Inbox &inbox, const char *name = "comedi0")
{
    uint16_t id = 0;
    if (QanInit(name, &id) || QanResetProcess(id) || QanResetDevice(id) || QanSetAoChannels(id, 1) ||
        QanSetAoMemoryType(id, 1) || QanSetAoEventSamplingTimes(id, 1) || QanSetAoEvent(id, inbox.hwnd, AO_EVENT_MASK))
        return 0;
    return id;
}

// The start the console's start button makes.
int32_t Start(uint16_t id, const std::vector<float> &samples, int32_t repeat, float clockUs, int16_t channel = 0)
{
    if (int32_t s = QanResetAoMemory(id))
        return s;
    if (int32_t s = QanSetAoRepeatTimes(id, repeat))
        return s;
    if (int32_t s = QanSetAoSamplingClock(id, clockUs))
        return s;
    if (int32_t s = QanSetAoSamplingDataEx(id, int32_t(samples.size()), samples.data()))
        return s;
    QanEnableAo(id, channel);
    return QanStartAo(id);
}

// Another process that holds the board's analog output locked to its own
// handle while this lives: no other handle may write to it or cancel on it.
class OutputHolder {
public:
    OutputHolder()
    {
        m_process.start(QCoreApplication::applicationFilePath(), {"-child-hold-output"});
        m_held = m_process.waitForReadyRead(10000) && m_process.readLine() == "held\n";
    }
    ~OutputHolder() { Release(); }
    bool Held() const { return m_held; }
    // Lets go: the process ends, and with it its lock.
    void Release()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    bool m_held = false;
};

// The holder's side: locks the output, says so, and keeps it until its input ends.
int HoldOutput()
{
    comedi_t *dev = comedi_open("/dev/comedi0");
    int ao = dev ? comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AO, 0) : -1;
    if (ao < 0 || comedi_lock(dev, unsigned(ao)) != 0)
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

class TestComediBoard : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    void namesTheBoardOnlyInItsTwoForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("short") << "comedi0" << QAN_SUCCESS;
        QTest::newRow("path") << "/dev/comedi0" << QAN_SUCCESS;
        QTest::newRow("leading zero") << "comedi00" << QAN_ERR_DEVICE_NAME;
        QTest::newRow("other folder") << "/tmp/comedi0" << QAN_ERR_DEVICE_NAME;
        QTest::newRow("relative path") << "dev/comedi0" << QAN_ERR_DEVICE_NAME;
        QTest::newRow("subdevice file") << "/dev/comedi0_subd0" << QAN_ERR_DEVICE_NAME;
        QTest::newRow("beyond comedi's boards") << "comedi48" << QAN_ERR_DEVICE_NAME;
        QTest::newRow("no such board") << "comedi7" << QAN_ERR_DEVICE_NAME;
        QTest::newRow("upper case") << "COMEDI0" << QAN_ERR_DEVICE_NAME;
    }
    void namesTheBoardOnlyInItsTwoForms()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        uint16_t first = 0, id = 0;
        QCOMPARE(QanInit("comedi0", &first), QAN_SUCCESS);
        QCOMPARE(QanInit(name.toUtf8().constData(), &id), status);
        if (status == QAN_SUCCESS)
            QCOMPARE(id, first);  // one board, one id, by either form
        uint16_t sim = 0;
        QCOMPARE(QanInit("QAN000", &sim), QAN_SUCCESS);
        QVERIFY(sim != first);
    }

    void setsUpAsTheConsoleDoes()
    {
        Inbox inbox;
        uint16_t id = SetUp(inbox);
        QVERIFY(id != 0);
        QCOMPARE(QanSetAoChannels(id, 9), QAN_ERR_CHANNELS);   // comedi_test has 8 output channels
        QCOMPARE(QanEnableAo(id, 8), QAN_ERR_CHANNEL_NUMBER);  // comedi_test has output channels 0 to 7
        QCOMPARE(QanEnableAo(id, 7), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 0.5f), QAN_ERR_CLOCK);  // the library's own limit comes first
    }

    void offersTheBoardsRangesOnly_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("-10 - +10V") << 0 << QAN_SUCCESS << -10.0 << 10.0;
        QTest::newRow("-5 - +5V") << 1 << QAN_SUCCESS << -5.0 << 5.0;
        QTest::newRow("0 - +10V, not on this board") << 50 << QAN_ERR_BOARD_RANGE << 0.0 << 0.0;
        QTest::newRow("4 - +20mA, not on this board") << 101 << QAN_ERR_BOARD_RANGE << 0.0 << 0.0;
        QTest::newRow("no such code") << 16 << QAN_ERR_RANGE << 0.0 << 0.0;
    }
    void offersTheBoardsRangesOnly()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(double, low);
        QFETCH(double, high);
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);
        QCOMPARE(Start(id, {4.0f}, 1, 1000), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(QanSetAoRangeAll(id, int16_t(code)), status);
        if (status == QAN_SUCCESS) {
            QCOMPARE(loop.Code(), ExpectedCode(0.0, low, high));  // a range change returns the output to zero
        } else {
            QCOMPARE(loop.Code(), ExpectedCode(4.0, -5, 5));  // a refused range changes nothing
            if (status == QAN_ERR_BOARD_RANGE)
                QCOMPARE(ErrorText(status),
                    std::string("このボードにないレンジです。このボードのレンジ: -10 - +10V, -5 - +5V"));
        }
    }

    void keepsOnlyPeriodsTheBoardCanKeep_data()
    {
        QTest::addColumn<float>("periodUs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole microseconds") << 1000.0f << QAN_SUCCESS << "";
        QTest::newRow("the shortest") << 1.0f << QAN_SUCCESS << "";
        QTest::newRow("off by 0.005 %") << 1000.05f << QAN_SUCCESS << "";
        QTest::newRow("off by 0.05 %")
            << 1000.5f << QAN_ERR_BOARD_CLOCK
            << "このボードは周期1000.5マイクロ秒を保てません。最も近い周期は1001マイクロ秒です";
        QTest::newRow("between") << 2.4f << QAN_ERR_BOARD_CLOCK
                                 << "このボードは周期2.4マイクロ秒を保てません。最も近い周期は2マイクロ秒です";
        QTest::newRow("longer than comedi counts")
            << 5e6f << QAN_ERR_BOARD_CLOCK << "このボードは周期5000000マイクロ秒を保てません。最も近い周期は";
    }
    void keepsOnlyPeriodsTheBoardCanKeep()
    {
        QFETCH(float, periodUs);
        QFETCH(int, status);
        QFETCH(QString, text);
        Inbox inbox;
        uint16_t id = SetUp(inbox);
        QCOMPARE(QanSetAoSamplingClock(id, periodUs), status);
        if (status != QAN_SUCCESS)
            QVERIFY2(QString::fromStdString(ErrorText(status)).startsWith(text), ErrorText(status).c_str());
    }

    // One pass on the channel the call names: it ends on time, counts one
    // pass, and the output holds the last sample; the board is free for the next start.
    void outputsOnePassAndHoldsTheLastSample_data()
    {
        QTest::addColumn<int>("channel");
        QTest::newRow("channel 0") << 0;
        QTest::newRow("channel 3") << 3;
    }
    void outputsOnePassAndHoldsTheLastSample()
    {
        QFETCH(int, channel);
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);
        std::vector<float> ramp;
        ramp.reserve(200);
        for (int i = 0; i < 200; ++i)
            ramp.push_back(-4.0f + 0.04f * float(i));  // 200 ms at 1 ms
        auto started = Clock::now();
        QCOMPARE(Start(id, ramp, 1, 1000, int16_t(channel)), QAN_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        long midway = loop.Code(unsigned(channel));
        QVERIFY2(midway > ExpectedCode(-4.0, -5, 5) && midway < ExpectedCode(ramp.back(), -5, 5),
            std::to_string(midway).c_str());
        auto ended = inbox.WaitFor(AOM_OUTPUT_END, 5);
        QVERIFY(ended);
        double lateMs = Ms(*ended - started) - 200.0;
        std::printf("end of a 200 ms pass seen %.2f ms after it was due\n", lateMs);
        // Never early; late by the driver's 8 ms round, the feeder's 1 ms one and
        // the VM's scheduling, which a loaded host stretches.
        QVERIFY2(lateMs >= 0 && lateMs <= 50, std::to_string(lateMs).c_str());
        int32_t count = -1;
        QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_SUCCESS);
        QCOMPARE(count, 1);
        QCOMPARE(loop.Code(unsigned(channel)), ExpectedCode(ramp.back(), -5, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QCOMPARE(loop.Code(unsigned(channel)), ExpectedCode(ramp.back(), -5, 5));

        // The command that ended has let go of the board: the next one starts.
        QCOMPARE(Start(id, {-1.0f, 1.0f}, 1, 1000, int16_t(channel)), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(loop.Code(unsigned(channel)), ExpectedCode(1.0, -5, 5));
    }

    // Repeated output counts the passes at the board's rate until stopped,
    // and the output then holds still.
    void repeatsUntilStoppedCountingPasses()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        std::vector<float> wave(50);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = float(std::sin(2 * M_PI * double(i) / 50.0) * 5.0);  // 50 ms a pass at 1 ms
        auto started = Clock::now();
        QCOMPARE(Start(id, wave, 0, 1000), QAN_SUCCESS);
        int32_t last = 0;
        int rises = 0;
        while (Clock::now() - started < std::chrono::milliseconds(1500)) {
            if (inbox.WaitFor(AOM_REPEAT_COUNT, 0.2)) {
                int32_t count = -1;
                QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_SUCCESS);
                QVERIFY2(count > last, qPrintable(QString("%1 after %2").arg(count).arg(last)));
                last = count;
                ++rises;
            }
        }
        QCOMPARE(QanStartAo(id), QAN_ERR_BUSY);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_ERR_BUSY);
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        int32_t count = -1;
        QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_SUCCESS);
        std::printf("repeated output: %d passes of 50 ms in %.3f s (%.2f a second, 20 due), %d count messages\n", count,
            seconds, count / seconds, rises);
        QVERIFY2(std::abs(count - seconds * 20) <= 2, std::to_string(count).c_str());
        QVERIFY(rises >= count / 2);  // coalesced at most in pairs at this rate

        long held = loop.Code();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCOMPARE(loop.Code(), held);
        inbox.Take();
        QVERIFY(!inbox.WaitFor(AOM_OUTPUT_END, 0.1));
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);  // stopped: settings are taken again
    }

    // A feeder that falls behind lets the board run dry: a clock error, and the board is free again.
    void runningDryIsAClockError()
    {
        Inbox inbox;
        uint16_t id = SetUp(inbox);
        std::vector<float> wave = {-1.0f, 0.0f, 1.0f, 0.5f};
        QCOMPARE(Start(id, wave, 0, 1), QAN_SUCCESS);  // the driver's 2 MiB buffer lasts about 1 s at 1 us
        QVERIFY(!inbox.WaitFor(AOM_CLOCK_ERROR, 0.3));
        QanSimStallOutput(id, 3000);
        QVERIFY(inbox.WaitFor(AOM_CLOCK_ERROR, 6));
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);  // the board has let go of the command that ran dry
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QVERIFY(!inbox.WaitFor(AOM_CLOCK_ERROR, 0.1));
    }

    // Two channels, each in its own range, read back through each loopback:
    // the same 4 V is a code of each channel's range.
    void convertsEachChannelInItsRange()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(QanSetAoChannels(id, 2), QAN_SUCCESS);
        QCOMPARE(QanSetAoRangeAll(id, 0), QAN_SUCCESS);
        QCOMPARE(QanSetAoRange(id, 1, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoRange(id, 1, 50), QAN_ERR_BOARD_RANGE);
        QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 1), QAN_SUCCESS);
        QCOMPARE(Start(id, {4.0f, 4.0f}, 1, 1000), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(loop.Code(0), ExpectedCode(4.0, -10, 10));
        QCOMPARE(loop.Code(1), ExpectedCode(4.0, -5, 5));
    }

    // Armed, the command is set up and primed but outputs nothing until its
    // internal trigger; a trigger of the boards together starts it.
    void startsOnItsTrigger()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoRepeatTimes(id, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 1000), QAN_SUCCESS);
        std::vector<float> steps(50, 3.0f);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(steps.size()), steps.data()), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
        QCOMPARE(QanArmAo(id), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_ERR_BUSY);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QCOMPARE(loop.Code(0), ExpectedCode(0.0, -5, 5));
        QVERIFY(!inbox.WaitFor(AOM_OUTPUT_END, 0.05));
        QCOMPARE(QanTriggerAoBoards(&id, 1), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(loop.Code(0), ExpectedCode(3.0, -5, 5));
        QCOMPARE(QanTriggerAo(id), QAN_ERR_NOT_ARMED);
    }

    // Stream memory: three times the driver's buffer, queued from the room
    // as it plays, out once and in order to its end; then a stream whose
    // feeder stalls, which the driver finds dry: one underrun, at the scan
    // after the last one written.
    void streamsPastItsBufferAndReportsAnUnderrun()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(QanSetAoEvent(id, inbox.hwnd, AO_EVENT_MASK | AO_EVENT_UNDERRUN), QAN_SUCCESS);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoMemoryType(id, QAN_AO_MEMORY_STREAM), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 20), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
        // A buffer of 64 KiB, so that three times it plays in seconds; the usual one again after.
        comedi_t *dev = comedi_open("/dev/comedi0");
        QVERIFY(dev);
        unsigned subdevice = unsigned(comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AO, 0));
        int usual = comedi_get_buffer_size(dev, subdevice);
        QVERIFY(comedi_set_buffer_size(dev, subdevice, 65536) > 0);
        int64_t buffer = comedi_get_buffer_size(dev, subdevice) / 2;  // 16-bit samples
        struct Restore {
            comedi_t *dev;
            unsigned subdevice;
            int size;
            ~Restore()
            {
                comedi_set_buffer_size(dev, subdevice, unsigned(size));
                comedi_close(dev);
            }
        } restore{dev, subdevice, usual};
        const int64_t total = 3 * buffer;
        std::printf("streaming %lld samples through a buffer of %lld\n", (long long)total, (long long)buffer);
        auto sample = [](int64_t k) { return float(4.0 * std::sin(double(k) / 300.0)); };
        std::vector<float> piece;
        int64_t queued = 0;
        auto queue = [&](int64_t most) {
            piece.clear();
            for (int64_t k = queued; k < std::min(total, queued + most); ++k)
                piece.push_back(sample(k));
            if (piece.empty())
                return;
            QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(piece.size()), piece.data()), QAN_SUCCESS);
            queued += int64_t(piece.size());
        };
        queue(4096);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        while (queued < total) {
            int32_t room = 0;
            QCOMPARE(QanGetAoQueueRoom(id, &room), QAN_SUCCESS);
            queue(std::min<int64_t>(room, 4096));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QCOMPARE(QanEndAoStream(id), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 20));
        int64_t scans = 0, underrun = 0;
        QCOMPARE(QanGetAoStreamStatus(id, &scans, &underrun), QAN_SUCCESS);
        QCOMPARE(scans, total);
        QCOMPARE(underrun, int64_t(-1));
        QCOMPARE(loop.Code(0), ExpectedCode(sample(total - 1), -5, 5));

        // The feeder held longer than the buffer lasts: the driver's overflow is the underrun.
        std::vector<float> many(size_t(2 * buffer), 1.0f);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(many.size()), many.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QanSimStallOutput(id, 3000);
        QVERIFY(inbox.WaitFor(AOM_UNDERRUN, 10));
        QCOMPARE(QanGetAoStreamStatus(id, &scans, &underrun), QAN_SUCCESS);
        std::printf("underrun at scan %lld of %lld queued\n", (long long)underrun, (long long)many.size());
        QVERIFY(underrun > 0 && underrun < int64_t(many.size()));
        QCOMPARE(scans, underrun);
        QVERIFY(!inbox.WaitFor(AOM_UNDERRUN, 0.2));
    }

    void exitsAndOpensAgain()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(Start(id, {3.0f}, 0, 1000), QAN_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCOMPARE(QanExit(id), QAN_SUCCESS);  // stops output and returns it to zero
        QCOMPARE(loop.Code(), ExpectedCode(0.0, -10, 10));
        int32_t count = 0;
        QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_ERR_DEVICE_ID);
        QCOMPARE(QanStopAo(id), QAN_ERR_DEVICE_ID);

        uint16_t again = SetUp(inbox, "/dev/comedi0");
        QVERIFY(again != 0);
        QCOMPARE(Start(again, {2.5f}, 1, 1000), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(loop.Code(), ExpectedCode(2.5, -10, 10));
        QCOMPARE(QanExit(again), QAN_SUCCESS);
    }

    void aNanSampleIsAConversionErrorAndOutputsZero()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QCOMPARE(Start(id, {2.0f, std::nanf("")}, 1, 1000), QAN_SUCCESS);
        std::vector<UINT> got = inbox.TakeUntil(AOM_OUTPUT_END, 2);
        QVERIFY(std::find(got.begin(), got.end(), AOM_DA_ERROR) != got.end());
        QVERIFY(std::find(got.begin(), got.end(), AOM_OUTPUT_END) != got.end());
        QCOMPARE(loop.Code(), ExpectedCode(0.0, -10, 10));  // a NaN gives the range's zero
    }

    // Starts and stops on one thread racing stops and count reads on another:
    // every call is answered, and the board is whole afterwards.
    void startsAndStopsFromTwoThreads()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        std::atomic<bool> done{false};
        std::atomic<int> failed{0};
        std::thread other([&] {
            while (!done) {
                int32_t count = 0;
                if (QanGetAoRepeatCount(id, &count) != QAN_SUCCESS || QanStopAo(id) != QAN_SUCCESS)
                    ++failed;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(Start(id, {float(i % 5), 1.0f, -1.0f}, i % 2, 1000), QAN_SUCCESS);
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 3));
            QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        }
        done = true;
        other.join();
        QCOMPARE(failed.load(), 0);
        inbox.Take();
        QCOMPARE(Start(id, {4.5f}, 1, 1000), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        QCOMPARE(loop.Code(), ExpectedCode(4.5, -10, 10));
    }

    // With another process holding the output, every call that returns the
    // output to zero fails with the driver's text, the release as well; the
    // release lets go of the board all the same.
    void aReleaseThatCannotReturnToZeroSaysSo()
    {
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        QVERIFY(id != 0);
        QCOMPARE(Start(id, {3.0f}, 1, 1000), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
        OutputHolder holder;
        QVERIFY(holder.Held());
        QCOMPARE(QanResetDevice(id), QAN_ERR_BOARD_DRIVER);
        std::string resetText = ErrorText(QAN_ERR_BOARD_DRIVER);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_ERR_BOARD_DRIVER);
        std::printf(
            "with the output held elsewhere: QanResetDevice and QanSetAoRangeAll say \"%s\"\n", resetText.c_str());
        QCOMPARE(QanExit(id), QAN_ERR_BOARD_DRIVER);
        std::string exitText = ErrorText(QAN_ERR_BOARD_DRIVER);
        std::printf("QanExit says \"%s\"\n", exitText.c_str());
        QCOMPARE(exitText, resetText);
        QCOMPARE(loop.Code(), ExpectedCode(3.0, -10, 10));  // the output was not returned to zero
        int32_t count = 0;
        QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_ERR_DEVICE_ID);  // released all the same

        holder.Release();
        uint16_t again = SetUp(inbox);
        QVERIFY(again != 0);
        QCOMPARE(loop.Code(), ExpectedCode(0.0, -10, 10));
        QCOMPARE(QanExit(again), QAN_SUCCESS);
    }

    // Several channels at once: the samples interleaved scan by scan, each
    // channel's last value read back through its own loopback, a stop that
    // leaves each at its value, and a release that returns all to zero.
    void outputsOnSeveralChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("2 channels") << 2;
        QTest::newRow("8 channels") << 8;
    }
    void outputsOnSeveralChannels()
    {
        QFETCH(int, channels);
        Inbox inbox;
        Loopback loop;
        uint16_t id = SetUp(inbox);
        int16_t count = 0;
        QCOMPARE(QanGetAoChannelCount(id, &count), QAN_SUCCESS);
        QCOMPARE(count, int16_t(8));
        QCOMPARE(QanSetAoChannels(id, 9), QAN_ERR_CHANNELS);
        QCOMPARE(ErrorText(QAN_ERR_CHANNELS), std::string("チャネル数が範囲外です。このボードのチャネル数は1～8です"));
        QCOMPARE(QanSetAoChannels(id, int16_t(channels)), QAN_SUCCESS);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);
        for (int c = 0; c < channels; ++c)
            QCOMPARE(QanEnableAo(id, int16_t(c)), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, int16_t(channels)), QAN_ERR_CHANNEL_NUMBER);  // beyond the n channels

        // One pass of 100 scans at 1 ms, each channel ramping to a value of its own.
        auto last = [](int c) { return -4.0f + 1.1f * float(c); };
        std::vector<float> ramps;
        for (int scan = 1; scan <= 100; ++scan)
            for (int c = 0; c < channels; ++c)
                ramps.push_back(last(c) * float(scan) / 100.0f);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(ramps.size() - 1), ramps.data()), QAN_ERR_SAMPLE_COUNT);
        QCOMPARE(QanSetAoRepeatTimes(id, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 1000), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(ramps.size()), ramps.data()), QAN_SUCCESS);
        auto started = Clock::now();
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        auto ended = inbox.WaitFor(AOM_OUTPUT_END, 5);
        QVERIFY(ended);
        double lateMs = Ms(*ended - started) - 100.0;
        std::printf("%d channels: end of a 100 ms pass seen %.2f ms after it was due\n", channels, lateMs);
        QVERIFY2(lateMs >= 0 && lateMs <= 50, std::to_string(lateMs).c_str());
        int32_t passes = -1;
        QCOMPARE(QanGetAoRepeatCount(id, &passes), QAN_SUCCESS);
        QCOMPARE(passes, 1);
        for (int c = 0; c < channels; ++c)
            QCOMPARE(loop.Code(unsigned(c)), ExpectedCode(last(c), -5, 5));

        // Repeated until stopped: one scan a pass, each channel a value of its own, held after the stop.
        std::vector<float> scan(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            scan[size_t(c)] = 4.5f - 1.2f * float(c);
        QCOMPARE(QanSetAoRepeatTimes(id, 0), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(scan.size()), scan.data()), QAN_SUCCESS);
        started = Clock::now();
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        QCOMPARE(QanGetAoRepeatCount(id, &passes), QAN_SUCCESS);
        std::printf("%d channels: %d passes of one scan in %.3f s at 1 ms\n", channels, passes, seconds);
        // The count runs ahead of the output by what the driver has taken into its buffer.
        QVERIFY2(passes >= 150, std::to_string(passes).c_str());
        for (int c = 0; c < channels; ++c)
            QCOMPARE(loop.Code(unsigned(c)), ExpectedCode(scan[size_t(c)], -5, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int c = 0; c < channels; ++c)
            QCOMPARE(loop.Code(unsigned(c)), ExpectedCode(scan[size_t(c)], -5, 5));

        QCOMPARE(QanExit(id), QAN_SUCCESS);
        for (unsigned c = 0; c < 8; ++c)
            QCOMPARE(loop.Code(c), ExpectedCode(0.0, -10, 10));
    }

    void refusesWhatTheBoardCannotCount()
    {
        Inbox inbox;
        uint16_t id = SetUp(inbox);
        std::vector<float> wave(1000, 0.0f);
        QCOMPARE(Start(id, wave, 5000000, 1), QAN_ERR_BOARD_LENGTH);  // 5e9 samples
        QVERIFY(ErrorText(QAN_ERR_BOARD_LENGTH).find("4294967295") != std::string::npos);
        QCOMPARE(Start(id, wave, 1, 1), QAN_SUCCESS);
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 2));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "-child-hold-output")
        return HoldOutput();
    QCoreApplication app(argc, argv);
    TestComediBoard test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_comedi_board.moc"
