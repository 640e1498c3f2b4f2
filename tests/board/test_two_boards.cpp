// SPDX-License-Identifier: GPL-3.0-or-later
// Two simulated boards in one process: what is done on one holds up neither
// the other's output nor its calls. Measured against wall-clock time, with
// margins for a loaded machine; the figures are printed.
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "board_calls.h"
#include "inbox.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

class TestTwoBoards : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    // QAN001 outputs 100 samples over and over at 1 us while another thread
    // gives QAN000 a full output memory and starts it: QAN001 keeps time
    // (no clock error) and answers at once throughout.
    void aFullMemoryOnOneBoardHoldsUpNotTheOther()
    {
        Inbox inbox;
        uint16_t fast = Open("QAN001");
        QVERIFY(fast != 0);
        std::vector<float> wave(100);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = float(std::sin(double(i) / 16.0) * 5.0);
        QCOMPARE(QanSetAoEvent(fast, inbox.hwnd, AO_EVENT_MASK), QAN_SUCCESS);
        QCOMPARE(QanSetAoRepeatTimes(fast, 0), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(fast, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(fast, int32_t(wave.size()), wave.data()), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(fast, 0), QAN_SUCCESS);

        uint16_t full = Open("QAN000");
        QVERIFY(full != 0);
        QCOMPARE(QanSetAoRepeatTimes(full, 0), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(full, 0), QAN_SUCCESS);
        std::vector<float> memory(QAN_AO_MEMORY_SAMPLES);
        for (size_t i = 0; i < memory.size(); ++i)
            memory[i] = float(i % 1000) / 100.0f - 5.0f;

        QCOMPARE(QanStartAo(fast), QAN_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inbox.Take();
        std::atomic<bool> done{false};
        std::atomic<int32_t> setStatus{-1}, startStatus{-1};
        Clock::duration longCalls{};
        std::thread other([&] {
            auto before = Clock::now();
            setStatus = QanSetAoSamplingDataEx(full, int32_t(memory.size()), memory.data());
            startStatus = QanStartAo(full);
            longCalls = Clock::now() - before;
            done = true;
        });

        Clock::duration worst{};
        int clockErrors = 0;
        int32_t first = -1, last = -1;
        QanGetAoRepeatCount(fast, &first);
        auto after = Clock::time_point::max();
        while (Clock::now() < after) {
            if (done && after == Clock::time_point::max())
                after = Clock::now() + std::chrono::milliseconds(100);
            auto before = Clock::now();
            QCOMPARE(QanGetAoRepeatCount(fast, &last), QAN_SUCCESS);
            worst = std::max(worst, Clock::now() - before);
            for (UINT m : inbox.Take())
                clockErrors += m == AOM_CLOCK_ERROR;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        other.join();
        QCOMPARE(QanStopAo(fast), QAN_SUCCESS);
        QCOMPARE(QanStopAo(full), QAN_SUCCESS);
        for (UINT m : inbox.Take())
            clockErrors += m == AOM_CLOCK_ERROR;
        std::printf("QAN001 while QAN000 took %d samples and started (%.0f ms): %d clock errors, "
                    "QanGetAoRepeatCount answered within %.3f ms, passes %d to %d\n",
            QAN_AO_MEMORY_SAMPLES, Ms(longCalls), clockErrors, Ms(worst), first, last);
        QCOMPARE(setStatus.load(), QAN_SUCCESS);
        QCOMPARE(startStatus.load(), QAN_SUCCESS);
        QVERIFY(last > first);
        QCOMPARE(clockErrors, 0);
        // A few ms at most where nothing waits on the other board; the margin is for a loaded machine.
        QVERIFY2(worst < std::chrono::milliseconds(100), qPrintable(QString("a call took %1 ms").arg(Ms(worst))));
    }
};

int main(int argc, char **argv)
{
    qputenv("QANDEX_BOARDS", "QAN000,QAN001");  // read at the library's first call
    QCoreApplication app(argc, argv);
    TestTwoBoards test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_two_boards.moc"
