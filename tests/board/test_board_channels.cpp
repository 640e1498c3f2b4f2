// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated boards with several channels (QANDEX_BOARDS=QAN000,QAN001:8):
// the channel rules, samples interleaved scan by scan, the repeat count in
// passes, and every channel of every scan in the capture.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <latch>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board_calls.h"
#include "inbox.h"

namespace {

// The 16-bit converter as its description reads: the nearest of 65536 steps
// over the range, clamped to its ends.
double Converted(double value, double low, double high)
{
    double step = (high - low) / 65536;
    double code = std::clamp(std::nearbyint((value - low) / step), 0.0, 65535.0);
    return low + code * step;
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
        QCOMPARE(ErrorText(QAN_ERR_CHANNELS), std::string("チャネル数が範囲外です。このボードのチャネル数は1～8です"));
        QCOMPARE(QanSetAoChannels(eight, 0), QAN_ERR_CHANNELS);
        QCOMPARE(QanSetAoChannels(one, 2), QAN_ERR_CHANNELS);
        QCOMPARE(ErrorText(QAN_ERR_CHANNELS), std::string("チャネル数が範囲外です。このボードのチャネル数は1です"));
        QCOMPARE(QanSetAoChannels(eight, 8), QAN_SUCCESS);
        QCOMPARE(QanSetAoChannels(eight, 1), QAN_SUCCESS);
    }

    // A refusal's text names the board's channels; a thread refused on one
    // board reads its own text although another thread was refused on a board
    // of other channels in between.
    void keepsEachThreadsLatestText()
    {
        uint16_t one = Open("QAN000"), eight = Open("QAN001");
        std::latch oneRefused(1), eightRefused(1);
        std::string oneText, eightText;
        std::thread onOne([&] {
            QanSetAoChannels(one, 2);
            oneRefused.count_down();
            eightRefused.wait();
            oneText = ErrorText(QAN_ERR_CHANNELS);
        });
        std::thread onEight([&] {
            oneRefused.wait();
            QanSetAoChannels(eight, 9);
            eightRefused.count_down();
            eightText = ErrorText(QAN_ERR_CHANNELS);
        });
        onOne.join();
        onEight.join();
        QCOMPARE(oneText, std::string("チャネル数が範囲外です。このボードのチャネル数は1です"));
        QCOMPARE(eightText, std::string("チャネル数が範囲外です。このボードのチャネル数は1～8です"));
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
        QTest::newRow("3 channels, all enabled")
            << 3 << QList<int>{0, 1, 2} << -1 << 6 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("a channel enabled twice")
            << 3 << QList<int>{0, 1, 1, 2, 0} << -1 << 6 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("one not enabled") << 3 << QList<int>{0, 2} << -1 << 6 << QAN_SUCCESS << 0 << QAN_ERR_NO_CHANNEL;
        QTest::newRow("a channel beyond n") << 3 << QList<int>{0, 1, 2} << 3 << 6 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("beyond the board")
            << 8 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 8 << 8 << QAN_SUCCESS << 0 << QAN_SUCCESS;
        QTest::newRow("not whole scans") << 3 << QList<int>{0, 1, 2} << -1 << 7 << QAN_ERR_SAMPLE_COUNT << 0
                                         << QAN_ERR_NO_DATA;
        QTest::newRow("the count changed after the samples")
            << 3 << QList<int>{0, 1, 2} << -1 << 3 << QAN_SUCCESS << 2 << QAN_ERR_SAMPLE_COUNT;
        QTest::newRow("one channel: any of the board's")
            << 1 << QList<int>{5} << -1 << 7 << QAN_SUCCESS << 0 << QAN_SUCCESS;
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
            QVERIFY2(ErrorText(QAN_ERR_CHANNEL_NUMBER).find("0～" + std::to_string(channels - 1)) != std::string::npos,
                ErrorText(QAN_ERR_CHANNEL_NUMBER).c_str());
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

    // Eight channels at a 1 us clock in real time: every scan of both passes
    // in the capture, each channel's sample on a line of its own with the
    // scan's index and due time, and the channel last.
    void capturesEveryChannelOfEveryScan()
    {
        QTemporaryDir dir;
        QByteArray path = dir.filePath("capture.csv").toUtf8();
        qputenv("QANDEX_CAPTURE", path);
        Inbox inbox;
        uint16_t id = Open("QAN001");
        const int n = 8, scans = 1000;
        std::vector<float> data;
        for (int s = 0; s < scans; ++s)
            for (int c = 0; c < n; ++c)
                data.push_back(float(std::sin(s / 40.0 + c)) * float(c + 1));
        QCOMPARE(QanSetAoEvent(id, inbox.hwnd, AO_EVENT_MASK), QAN_SUCCESS);
        QCOMPARE(QanSetAoChannels(id, n), QAN_SUCCESS);
        for (int c = 0; c < n; ++c)
            QCOMPARE(QanEnableAo(id, int16_t(c)), QAN_SUCCESS);
        QCOMPARE(QanSetAoRepeatTimes(id, 2), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(data.size()), data.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        qunsetenv("QANDEX_CAPTURE");
        QVERIFY(inbox.WaitFor(AOM_OUTPUT_END, 10));
        int32_t count = -1;
        QCOMPARE(QanGetAoRepeatCount(id, &count), QAN_SUCCESS);
        QCOMPARE(count, 2);
        QVERIFY(QanSimWaitForCaptures(10000));

        std::ifstream capture(path.constData());
        std::string line;
        size_t k = 0;
        for (; std::getline(capture, line); ++k) {
            double value, dueUs;
            unsigned long long index;
            unsigned code, channel;
            QVERIFY2(std::sscanf(line.c_str(), "%lf,%llu,%lf,%u,%u", &value, &index, &dueUs, &code, &channel) == 5,
                line.c_str());
            QCOMPARE(index, k / n);
            QCOMPARE(channel, unsigned(k % n));
            QCOMPARE(dueUs, double(index));  // all channels of a scan at its due time
            QCOMPARE(value, Converted(data[k % data.size()], -10, 10));
            QCOMPARE(value, -10 + code * (20.0 / 65536));
        }
        QCOMPARE(k, size_t(2 * scans * n));
    }

    // A reader far slower than eight channels at 1 us: the capture drops
    // samples and says where in the scan each loss begins, so that every
    // sample produced is written or counted, in order.
    void aSlowReaderGetsGapsThatNameTheChannel()
    {
        QTemporaryDir dir;
        QByteArray fifo = dir.filePath("capture").toUtf8();
        QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
        std::string got;
        std::thread reader([&] {
            int in = open(fifo.constData(), O_RDONLY);
            auto slowUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
            static char buffer[1 << 16];
            for (ssize_t r; in >= 0 &&
                 (r = read(in, buffer, std::chrono::steady_clock::now() < slowUntil ? 4096 : sizeof buffer)) > 0;) {
                got.append(buffer, size_t(r));
                if (std::chrono::steady_clock::now() < slowUntil)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (in >= 0)
                close(in);
        });
        qputenv("QANDEX_CAPTURE", fifo);
        const int n = 8;
        std::vector<float> data;
        for (int s = 0; s < 125; ++s)
            for (int c = 0; c < n; ++c)
                data.push_back(float(c) - 4.0f + float(s) / 1000.0f);
        uint16_t id = Open("QAN001");
        QCOMPARE(QanSetAoChannels(id, n), QAN_SUCCESS);
        for (int c = 0; c < n; ++c)
            QCOMPARE(QanEnableAo(id, int16_t(c)), QAN_SUCCESS);
        QCOMPARE(QanSetAoRepeatTimes(id, 0), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingClock(id, 1), QAN_SUCCESS);
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(data.size()), data.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        qunsetenv("QANDEX_CAPTURE");
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        reader.join();

        uint64_t next = 0, gaps = 0;  // the position in the stream of samples, channel by channel
        size_t at = 0;
        while (at < got.size()) {
            size_t end = got.find('\n', at);
            QVERIFY(end != std::string::npos);
            std::string line = got.substr(at, end - at);
            at = end + 1;
            unsigned long long lost, from;
            unsigned channel;
            if (line[0] == '#') {
                QVERIFY2(std::sscanf(line.c_str(), "# gap: %llu samples lost from index %llu, channel %u", &lost, &from,
                             &channel) == 3,
                    line.c_str());
                QCOMPARE(from * n + channel, next);
                next += lost;
                ++gaps;
                continue;
            }
            double value, dueUs;
            unsigned long long index;
            unsigned code;
            QVERIFY2(std::sscanf(line.c_str(), "%lf,%llu,%lf,%u,%u", &value, &index, &dueUs, &code, &channel) == 5,
                line.c_str());
            QCOMPARE(index * n + channel, next);
            QCOMPARE(dueUs, double(index));
            QCOMPARE(value, Converted(data[next % data.size()], -10, 10));
            ++next;
        }
        std::printf("8 channels at 1 us to a slow reader: %llu samples written or counted in %llu gaps\n",
            static_cast<unsigned long long>(next), static_cast<unsigned long long>(gaps));
        QVERIFY(gaps > 0);
        QVERIFY(next > 8000000);  // about a second of output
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
