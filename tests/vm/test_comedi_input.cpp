// SPDX-License-Identifier: GPL-3.0-or-later
// A real board's analog input through the library, on the kernel's virtual
// board comedi_test inside the test VM: input channel N reads back the code
// last written to output N, so a value output reads back as itself, in
// volts by the driver's range table; a range the inputs lack is refused
// with a text that lists theirs.
#include <QTest>

#include <chrono>
#include <string>
#include <thread>

#include "board_calls.h"

namespace {

// Outputs one sample and waits until the board has taken it.
bool Output(uint16_t id, int16_t channel, float value)
{
    if (QanResetAoMemory(id) || QanSetAoRepeatTimes(id, 1) || QanSetAoSamplingClock(id, 1000) ||
        QanSetAoSamplingDataEx(id, 1, &value) || QanEnableAo(id, channel) || QanStartAo(id))
        return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int32_t count = 0; std::chrono::steady_clock::now() < until;) {
        if (QanGetAoRepeatCount(id, &count) || count >= 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the driver's tick
            return count >= 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

class TestComediInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QanInit("comedi0", &m_id) == QAN_SUCCESS, "no /dev/comedi0");
        QCOMPARE(QanResetDevice(m_id), QAN_SUCCESS);
    }
    void cleanupTestCase() { QanExit(m_id); }

    void inputsAreCounted()
    {
        int16_t inputs = 0;
        QCOMPARE(QanGetAiChannelCount(m_id, &inputs), QAN_SUCCESS);
        QVERIFY2(inputs >= 8, qPrintable(QString::number(inputs)));
    }

    void theLoopbackReadsBackTheValueOutput_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("value");
        QTest::newRow("-10 V") << 0 << 0 << -10.0;
        QTest::newRow("a code's value") << 0 << 0 << -10.0 + 12345 * 20.0 / 65536;
        QTest::newRow("zero") << 0 << 3 << 0.0;
        QTest::newRow("top code") << 0 << 7 << 10.0 - 20.0 / 65536;
        QTest::newRow("+-5 V") << 1 << 1 << 2.5;
    }
    void theLoopbackReadsBackTheValueOutput()
    {
        QFETCH(int, range);
        QFETCH(int, channel);
        QFETCH(double, value);
        QCOMPARE(QanSetAoRangeAll(m_id, int16_t(range)), QAN_SUCCESS);
        QVERIFY(Output(m_id, int16_t(channel), float(value)));
        double read = 0;
        QCOMPARE(QanReadAi(m_id, int16_t(channel), int16_t(range), &read), QAN_SUCCESS);
        QCOMPARE(read, value);  // exactly: the code's value, maxdata + 1 steps over the range both ways
    }

    void refusals()
    {
        double read = 0;
        QCOMPARE(QanReadAi(m_id, 0, 50, &read), QAN_ERR_BOARD_RANGE);
        QCOMPARE(ErrorText(QAN_ERR_BOARD_RANGE),
            std::string("このボードのアナログ入力にないレンジです。入力のレンジ: -10 - +10V, -5 - +5V"));
        int16_t inputs = 0;
        QCOMPARE(QanGetAiChannelCount(m_id, &inputs), QAN_SUCCESS);
        QCOMPARE(QanReadAi(m_id, inputs, 0, &read), QAN_ERR_CHANNEL_NUMBER);
    }

private:
    uint16_t m_id = 0;
};

QTEST_GUILESS_MAIN(TestComediInput)
#include "test_comedi_input.moc"
