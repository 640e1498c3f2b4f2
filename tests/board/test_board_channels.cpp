// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated boards with several channels (QANDEX_BOARDS=QAN000,QAN001:8):
// the channel rules, samples interleaved scan by scan, the repeat count in
// passes, and every channel of every scan in the capture.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board_calls.h"
#include "inbox.h"

namespace {

uint16_t Open(const char *name)
{
    uint16_t id = 0;
    return QanInit(name, &id) == QAN_SUCCESS ? id : 0;
}

std::string Text(int32_t status)
{
    char text[256];
    QanGetErrorString(status, text);
    return text;
}

// The 16-bit converter as its description reads: the nearest of 65536 steps
// over the range, clamped to its ends.
double Converted(double value, double low, double high)
{
    double step = (high - low) / 65536;
    double code = std::clamp(std::nearbyint((value - low) / step), 0.0, 65535.0);
    return low + code * step;
}

double ChannelValue(uint16_t id, int channel)
{
    double v = std::nan("");
    QanSimChannelOutputValue(id, int16_t(channel), &v);
    return v;
}

}  // namespace

class TestBoardChannels : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    void tellsItsChannelCount()
    {
        uint16_t one = Open("QAN000"), eight = Open("QAN001");
        int16_t count = -1;
        QCOMPARE(QanGetAoChannelCount(one, &count), QAN_SUCCESS);
        QCOMPARE(count, int16_t(1));
        QCOMPARE(QanGetAoChannelCount(eight, &count), QAN_SUCCESS);
        QCOMPARE(count, int16_t(8));
        QCOMPARE(QanGetAoChannelCount(eight, nullptr), QAN_ERR_NULL_POINTER);
        QCOMPARE(QanGetAoChannelCount(uint16_t(eight + 10), &count), QAN_ERR_DEVICE_ID);

        QCOMPARE(QanSetAoChannels(eight, 9), QAN_ERR_CHANNELS);
        QCOMPARE(Text(QAN_ERR_CHANNELS), std::string("チャネル数が範囲外です。このボードのチャネル数は1～8です"));
        QCOMPARE(QanSetAoChannels(eight, 0), QAN_ERR_CHANNELS);
        QCOMPARE(QanSetAoChannels(one, 2), QAN_ERR_CHANNELS);
        QCOMPARE(Text(QAN_ERR_CHANNELS), std::string("チャネル数が範囲外です。このボードのチャネル数は1です"));
        QCOMPARE(QanSetAoChannels(eight, 8), QAN_SUCCESS);
        QCOMPARE(QanSetAoChannels(eight, 1), QAN_SUCCESS);
    }

    // Which channels a start needs enabled, and what the samples must be.
    void checksChannelsAndScans_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<int>>("enabled");  // in order; a refused one is listed in refusedEnable
        QTest::addColumn<int>("refusedEnable");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("dataStatus");
        QTest::addColumn<int>("laterChannels");  // set after the samples; 0 leaves the count
        QTest::addColumn<int>("startStatus");
        QTest::newRow("3 channels, all enabled") << 3 << QList<int>{0, 1, 2} << -1 << 6 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("a channel enabled twice") << 3 << QList<int>{0, 1, 1, 2, 0} << -1 << 6 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("one not enabled") << 3 << QList<int>{0, 2} << -1 << 6 << QAN_SUCCESS << 0 << QAN_ERR_NO_CHANNEL;
        QTest::newRow("a channel beyond n") << 3 << QList<int>{0, 1, 2} << 3 << 6 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("beyond the board") << 8 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 8 << 8 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("not whole scans") << 3 << QList<int>{0, 1, 2} << -1 << 7 << QAN_ERR_SAMPLE_COUNT << 0 << QAN_ERR_NO_DATA;
        QTest::newRow("the count changed after the samples") << 3 << QList<int>{0, 1, 2} << -1 << 3 << QAN_SUCCESS << 2 << QAN_ERR_SAMPLE_COUNT;
        QTest::newRow("one channel: any of the board's") << 1 << QList<int>{5} << -1 << 7 << QAN_SUCCESS << 0 << QAN_SUCCESS;
    }
    void checksChannelsAndScans()
    {
        QFETCH(int, channels);
        QFETCH(QList<int>, enabled);
        QFETCH(int, refusedEnable);
        QFETCH(int, samples);
        QFETCH(int, dataStatus);
        QFETCH(int, laterChannels);
        QFETCH(int, startStatus);
        QanSimUseManualClock(1);
        uint16_t id = Open("QAN001");
        QCOMPARE(QanSetAoChannels(id, int16_t(channels)), QAN_SUCCESS);
        for (int c : enabled)
            QCOMPARE(QanEnableAo(id, int16_t(c)), QAN_SUCCESS);
        if (refusedEnable >= 0) {
            QCOMPARE(QanEnableAo(id, int16_t(refusedEnable)), QAN_ERR_CHANNEL_NUMBER);
            QVERIFY2(Text(QAN_ERR_CHANNEL_NUMBER).find("0～" + std::to_string(channels - 1)) != std::string::npos,
                     Text(QAN_ERR_CHANNEL_NUMBER).c_str());
        }
        std::vector<float> data(size_t(samples), 1.0f);
        QCOMPARE(QanSetAoSamplingDataEx(id, samples, data.data()), dataStatus);
        if (laterChannels)
            QCOMPARE(QanSetAoChannels(id, int16_t(laterChannels)), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), startStatus);
    }

    // Three channels on the hand-driven clock: each scan's samples go to
    // channels 0, 1 and 2 at the scan's due time; a pass is the scans.
    void interleavesScanByScan()
    {
        QanSimUseManualClock(1);
        Inbox inbox;
        uint16_t id = Open("QAN001");
        const int n = 3, scans = 4;
        std::vector<float> data;
        for (int s = 0; s < scans; ++s)
            for (int c = 0; c < n; ++c)
                data.push_back(float(s) + 0.25f * float(c) - 3.0f);
        QCOMPARE(QanSetAoEvent(id, inbox.hwnd, AO_EVENT_MASK), QAN_SUCCESS);
        QCOMPARE(QanSetAoRangeAll(id, 1), QAN_SUCCESS);  // every channel in -5 - +5 V
        QCOMPARE(QanSetAoChannels(id, n), QAN_SUCCESS);
        for (int c = 0; c < n; ++c)
            QCOMPARE(QanEnableAo(id, int16_t(c)), QAN_SUCCESS);
        QCOMPARE(QanSetAoRepeatTimes(id, 2), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 10), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(data.size()), data.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QCOMPARE(inbox.Take(), std::vector<UINT>{});
        for (int c = 0; c < 8; ++c)
            QCOMPARE(ChannelValue(id, c), 0.0);

        int32_t count = -1;
        for (int s = 0; s < 2 * scans; ++s) {
            QanSimAdvanceClock(9);
            if (s > 0)  // not yet due: the last scan's values
                for (int c = 0; c < n; ++c)
                    QCOMPARE(ChannelValue(id, c), Converted(data[size_t(((s - 1) % scans) * n + c)], -5, 5));
            QanSimAdvanceClock(1);
            for (int c = 0; c < n; ++c)
                QCOMPARE(ChannelValue(id, c), Converted(data[size_t((s % scans) * n + c)], -5, 5));
            for (int c = n; c < 8; ++c)
                QCOMPARE(ChannelValue(id, c), 0.0);  // the channels not output on stay at zero
            QanGetAoRepeatCount(id, &count);
            QCOMPARE(count, (s + 1) / scans);
        }
        QCOMPARE(inbox.Take(), (std::vector<UINT>{AOM_REPEAT_COUNT, AOM_OUTPUT_END}));
        QanSimAdvanceClock(1000);
        QCOMPARE(ChannelValue(id, 2), Converted(data.back(), -5, 5));  // holds the last scan
        QCOMPARE(QanSetAoRangeAll(id, 0), QAN_SUCCESS);
        for (int c = 0; c < n; ++c)
            QCOMPARE(ChannelValue(id, c), 0.0);  // a range change returns every channel to zero
        QCOMPARE(QanSimChannelOutputValue(id, 8, nullptr), QAN_ERR_NULL_POINTER);
        double v;
        QCOMPARE(QanSimChannelOutputValue(id, 8, &v), QAN_ERR_CHANNEL_NUMBER);
    }

    // One channel of several: the one enabled last, as on a real board.
    void outputsOneChannelOnTheOneEnabled()
    {
        QanSimUseManualClock(1);
        uint16_t id = Open("QAN001");
        float sample = 2.0f;
        QCOMPARE(QanEnableAo(id, 3), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 5), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, 1, &sample), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QanSimAdvanceClock(1000);
        for (int c = 0; c < 8; ++c)
            QCOMPARE(ChannelValue(id, c), c == 5 ? Converted(2.0, -10, 10) : 0.0);
    }

    // The entries of QANDEX_BOARDS, read in a child: a name, or a name and
    // :N for N channels from 1 to 64; anything else names no board and says so.
    void readsTheChannelsOfEachBoard()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QANDEX_BOARDS", "A,B:8,C:0,D:65,:3,E:x,F:64,G:08,H:2:2,I:");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"-child-channels", "A", "B", "C", "D", "E", "F", "G", "H", "I", "C:0", "B:8"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QString("A 1\nB 8\nC -\nD -\nE -\nF 64\nG -\nH -\nI -\nC:0 -\nB:8 -\n"));
        QByteArray said = child.readAllStandardError();
        for (const char *entry : {"\"C:0\"", "\"D:65\"", "\":3\"", "\"E:x\"", "\"G:08\"", "\"H:2:2\"", "\"I:\""})
            QVERIFY2(said.contains(entry), said.constData());
        QCOMPARE(said.count("qandex: QANDEX_BOARDS"), 7);
    }
};

// Opens each board named and prints its channel count, or - if there is none of that name.
int PrintChannels(int argc, char **argv)
{
    for (int i = 2; i < argc; ++i) {
        uint16_t id = 0;
        int16_t count = 0;
        if (QanInit(argv[i], &id) == QAN_SUCCESS && QanGetAoChannelCount(id, &count) == QAN_SUCCESS)
            std::printf("%s %d\n", argv[i], count);
        else
            std::printf("%s -\n", argv[i]);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]) == "-child-channels")
        return PrintChannels(argc, argv);
    qputenv("QANDEX_BOARDS", "QAN000,QAN001:8");  // read at the library's first call
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestBoardChannels test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_board_channels.moc"
