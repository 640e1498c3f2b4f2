// SPDX-License-Identifier: GPL-3.0-or-later
// A range for each channel (QanSetAoRange): each channel converts in its own
// range, at the converter and in the capture, and QanSetAoRangeAll still sets
// them all.
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board_calls.h"

namespace {

struct Ends {
    int code;
    double low, high, zero;
};
// The ends of the ranges the cases use, as qandex.h lists them.
const Ends kEnds[] = {{0, -10, 10, 0}, {1, -5, 5, 0}, {50, 0, 10, 0}, {101, 4, 20, 4}, {150, 1, 5, 1}};

const Ends &EndsOf(int code)
{
    return *std::find_if(std::begin(kEnds), std::end(kEnds), [code](const Ends &e) { return e.code == code; });
}

// The converter as qandex.h describes it: the nearest of 65536 steps over the range, clamped.
unsigned CodeOf(double value, const Ends &r)
{
    double step = (r.high - r.low) / 65536;
    return unsigned(std::clamp(std::nearbyint((value - r.low) / step), 0.0, 65535.0));
}

double ValueOf(unsigned code, const Ends &r)
{
    return r.low + code * ((r.high - r.low) / 65536);
}

}  // namespace

class TestBoardRanges : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    // Four channels, each in the range given; every scan's samples in the
    // capture with the code and value of its own channel's range.
    void convertsEachChannelInItsRange_data()
    {
        QTest::addColumn<QList<int>>("ranges");  // channel 0 to 3
        QTest::newRow("all alike") << QList<int>{0, 0, 0, 0};
        QTest::newRow("each its own") << QList<int>{0, 1, 50, 101};
        QTest::newRow("voltage and current") << QList<int>{150, 101, 1, 50};
    }
    void convertsEachChannelInItsRange()
    {
        QFETCH(QList<int>, ranges);
        QTemporaryDir dir;
        QByteArray path = dir.filePath("capture.csv").toUtf8();
        qputenv("QANDEX_CAPTURE", path);
        QanSimUseManualClock(1);
        uint16_t id = Open("QAN001");
        const int n = 4, scans = 50;
        QCOMPARE(QanSetAoChannels(id, n), QAN_SUCCESS);
        for (int c = 0; c < n; ++c) {
            QCOMPARE(QanEnableAo(id, int16_t(c)), QAN_SUCCESS);
            QCOMPARE(QanSetAoRange(id, int16_t(c), int16_t(ranges[c])), QAN_SUCCESS);
        }
        std::vector<float> data;
        for (int s = 0; s < scans; ++s)
            for (int c = 0; c < n; ++c)
                data.push_back(float(-12 + 0.5 * s + c));  // below, through and above each range
        QCOMPARE(QanSetAoSamplingClock(id, 10), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(data.size()), data.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        qunsetenv("QANDEX_CAPTURE");
        QanSimAdvanceClock(uint64_t(10) * scans);
        for (int c = 0; c < n; ++c) {
            const Ends &r = EndsOf(ranges[c]);
            QCOMPARE(ChannelValue(id, c), ValueOf(CodeOf(data[size_t((scans - 1) * n + c)], r), r));
        }
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QVERIFY(QanSimWaitForCaptures(10000));

        std::ifstream capture(path.constData());
        std::string line;
        size_t k = 0;
        for (; std::getline(capture, line); ++k) {
            double value, dueUs;
            unsigned long long scan;
            unsigned code, channel;
            QVERIFY2(std::sscanf(line.c_str(), "%lf,%llu,%lf,%u,%u", &value, &scan, &dueUs, &code, &channel) == 5,
                line.c_str());
            const Ends &r = EndsOf(ranges[int(channel)]);
            QCOMPARE(channel, unsigned(k % n));
            QCOMPARE(code, CodeOf(data[k], r));
            QCOMPARE(value, ValueOf(code, r));
        }
        QCOMPARE(k, size_t(scans * n));
    }

    // One channel's range leaves the others' ranges and values; the range
    // of a one-channel output is that of the channel it is on.
    void setsOneChannelsRange()
    {
        QanSimUseManualClock(1);
        uint16_t id = Open("QAN001");
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 5), QAN_SUCCESS);
        QCOMPARE(QanSetAoRange(id, 5, 101), QAN_SUCCESS);
        QCOMPARE(ChannelValue(id, 5), 4.0);  // at its range's zero
        float sample = 12;
        QCOMPARE(QanSetAoSamplingDataEx(id, 1, &sample), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QanSimAdvanceClock(1000);
        const Ends &current = EndsOf(101);
        QCOMPARE(ChannelValue(id, 5), ValueOf(CodeOf(12, current), current));
        QCOMPARE(QanSetAoRange(id, 2, 50), QAN_SUCCESS);  // another channel: this one keeps its value
        QCOMPARE(ChannelValue(id, 5), ValueOf(CodeOf(12, current), current));
        QCOMPARE(ChannelValue(id, 2), 0.0);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);  // every channel, back at its zero
        QCOMPARE(ChannelValue(id, 5), 0.0);
        QCOMPARE(QanSetAoRange(id, 5, 150), QAN_SUCCESS);
        QCOMPARE(QanResetDevice(id), QAN_SUCCESS);  // range 0 on every channel
        QCOMPARE(ChannelValue(id, 5), 0.0);
    }

    void refusesWhatIsNoChannelOrRange_data()
    {
        QTest::addColumn<QByteArray>("board");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");  // empty: the table's
        QTest::newRow("the last channel") << QByteArray("QAN001") << 7 << 50 << QAN_SUCCESS << QString();
        QTest::newRow("beyond the board") << QByteArray("QAN001") << 8 << 50 << QAN_ERR_CHANNEL_NUMBER
                                          << QString("チャネル番号が範囲外です。このボードのチャネルは0～7です");
        QTest::newRow("negative") << QByteArray("QAN001") << -1 << 50 << QAN_ERR_CHANNEL_NUMBER
                                  << QString("チャネル番号が範囲外です。このボードのチャネルは0～7です");
        QTest::newRow("one channel") << QByteArray("QAN000") << 1 << 50 << QAN_ERR_CHANNEL_NUMBER
                                     << QString("チャネル番号が範囲外です。このボードのチャネルは0だけです");
        QTest::newRow("no such range") << QByteArray("QAN001") << 3 << 15 << QAN_ERR_RANGE << QString();
    }
    void refusesWhatIsNoChannelOrRange()
    {
        QFETCH(QByteArray, board);
        QFETCH(int, channel);
        QFETCH(int, range);
        QFETCH(int, status);
        QFETCH(QString, text);
        uint16_t id = Open(board.constData());
        QanSimClearCalls();
        QCOMPARE(QanSetAoRange(id, int16_t(channel), int16_t(range)), status);
        if (!text.isEmpty())
            QCOMPARE(QString::fromStdString(ErrorText(status)), text);
        QCOMPARE(BoardCalls().value(0), QString("QanSetAoRange(%1, %2, %3)").arg(id).arg(channel).arg(range));
        QCOMPARE(QanSetAoRange(uint16_t(id + 10), 0, 0), QAN_ERR_DEVICE_ID);
    }
};

int main(int argc, char **argv)
{
    qputenv("QANDEX_BOARDS", "QAN000,QAN001:8");  // read at the library's first call
    TestBoardRanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_board_ranges.moc"
