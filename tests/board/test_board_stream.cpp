// SPDX-License-Identifier: GPL-3.0-or-later
// Stream memory on the hand-driven clock: samples queued while output runs
// play once, in order, however many times the board's memory they come to;
// a set-data that does not fit is refused whole; a producer that stops gives
// one underrun at the scan that found the queue dry, and output stops there.
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "board_calls.h"
#include "post_message.h"

namespace {

// Every message posted to it, with its lParam, which an underrun's index rides in.
struct Sink {
    struct Message {
        UINT message;
        LPARAM lParam;
    };
    std::mutex lock;
    std::vector<Message> seen;
    std::vector<std::pair<UINT, WPARAM>> untaken;  // coalesced ones, taken as a window would handle them
    HWND hwnd = WindowRegister(&Sink::Take, this);
    ~Sink() { WindowUnregister(hwnd); }
    // Runs under the poster's lock: it only records.
    static void Take(void *context, UINT message, WPARAM wParam, LPARAM lParam, BOOL coalesced)
    {
        auto *sink = static_cast<Sink *>(context);
        std::lock_guard<std::mutex> hold(sink->lock);
        sink->seen.push_back({message, lParam});
        if (coalesced)
            sink->untaken.emplace_back(message, wParam);
    }
    // The messages of a kind so far; every message so far is taken.
    std::vector<Message> Of(UINT message)
    {
        std::vector<Message> of;
        std::vector<std::pair<UINT, WPARAM>> taken;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (const Message &m : seen)
                if (m.message == message)
                    of.push_back(m);
            taken.swap(untaken);
        }
        for (const auto &[m, w] : taken)
            WindowMessageTaken(hwnd, m, w);
        return of;
    }
};

// The stream's samples, a sequence that no repetition of a shorter one makes.
float StreamSample(uint64_t k)
{
    return float(9.5 * std::sin(0.001 * double(k) * double(k % 977)));
}

// The converter as qandex.h describes it, in range 0 (+-10 V).
unsigned CodeOf(float value)
{
    return unsigned(std::clamp(std::nearbyint((double(value) + 10) / (20.0 / 65536)), 0.0, 65535.0));
}

int32_t Room(uint16_t id)
{
    int32_t room = -1;
    QanGetAoQueueRoom(id, &room);
    return room;
}

// A board in stream memory with a small queue, its channels enabled, at a 1 us clock.
uint16_t StreamBoard(int channels, int32_t queue, Sink &sink)
{
    uint16_t id = Open("QAN001");
    QanSetAoChannels(id, int16_t(channels));
    for (int c = 0; c < channels; ++c)
        QanEnableAo(id, int16_t(c));
    QanSetAoMemoryType(id, QAN_AO_MEMORY_STREAM);
    QanSimSetAoQueueSamples(id, queue);
    QanSetAoSamplingClock(id, 1);
    QanSetAoEvent(id, sink.hwnd, AO_EVENT_MASK | AO_EVENT_UNDERRUN | AO_EVENT_QUEUE_LOW);
    return id;
}

// The capture's lines as (scan, channel, code); false on a line it cannot read.
struct Line {
    unsigned long long scan;
    unsigned channel, code;
};
bool ReadCapture(const QByteArray &path, int channels, std::vector<Line> &lines)
{
    std::ifstream capture(path.constData());
    std::string text;
    while (std::getline(capture, text)) {
        double value, due;
        Line line{0, 0, 0};
        int fields =
            std::sscanf(text.c_str(), "%lf,%llu,%lf,%u,%u", &value, &line.scan, &due, &line.code, &line.channel);
        if (fields != (channels > 1 ? 5 : 4))
            return false;
        lines.push_back(line);
    }
    return true;
}

}  // namespace

class TestBoardStream : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    // Ten times the queue, kept filled from its room as output runs: every
    // sample in the capture once, in order, with the code of its own sample.
    void streamsManyTimesItsMemory_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("one channel") << 1;
        QTest::newRow("three channels") << 3;
    }
    void streamsManyTimesItsMemory()
    {
        QFETCH(int, channels);
        QTemporaryDir dir;
        QByteArray path = dir.filePath("capture.csv").toUtf8();
        qputenv("QANDEX_CAPTURE", path);
        QanSimUseManualClock(1);
        Sink sink;
        const int32_t queue = 3000 * channels;
        const uint64_t total = uint64_t(10) * uint64_t(queue);
        uint16_t id = StreamBoard(channels, queue, sink);
        QCOMPARE(QanSetAoQueueLevel(id, uint32_t(queue / 10 * 9)), QAN_SUCCESS);
        std::vector<float> chunk;
        uint64_t produced = 0;
        auto produce = [&](int32_t count) {
            chunk.clear();
            for (int32_t i = 0; i < count; ++i)
                chunk.push_back(StreamSample(produced + uint64_t(i)));
            int32_t status = QanSetAoSamplingDataEx(id, count, chunk.data());
            if (status == QAN_SUCCESS)
                produced += uint64_t(count);
            return status;
        };
        QCOMPARE(produce(queue), QAN_SUCCESS);  // full before the start
        QCOMPARE(Room(id), 0);
        QCOMPARE(produce(channels), QAN_ERR_QUEUE_FULL);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        qunsetenv("QANDEX_CAPTURE");
        int refusals = 0;
        while (produced < total) {
            QanSimAdvanceClock(700);
            int32_t room = Room(id);
            int32_t whole = room / channels * channels;
            // One more scan than the room: refused whole, the stream unchanged.
            if (produce(whole + channels) == QAN_ERR_QUEUE_FULL)
                ++refusals;
            QCOMPARE(Room(id), room);
            int32_t count = int32_t(std::min<uint64_t>(uint64_t(whole), total - produced));
            if (count)
                QCOMPARE(produce(count), QAN_SUCCESS);
        }
        QCOMPARE(QanEndAoStream(id), QAN_SUCCESS);
        QanSimAdvanceClock(uint64_t(queue));
        QVERIFY(refusals > 10);
        QCOMPARE(sink.Of(AOM_OUTPUT_END).size(), size_t(1));
        QVERIFY(sink.Of(AOM_UNDERRUN).empty());
        QVERIFY(!sink.Of(AOM_QUEUE_LOW).empty());
        int64_t scans = 0, underrun = 0;
        QCOMPARE(QanGetAoStreamStatus(id, &scans, &underrun), QAN_SUCCESS);
        QCOMPARE(scans, int64_t(total) / channels);
        QCOMPARE(underrun, int64_t(-1));
        QVERIFY(QanSimWaitForCaptures(10000));

        std::vector<Line> lines;
        QVERIFY(ReadCapture(path, channels, lines));
        QCOMPARE(lines.size(), size_t(total));
        for (uint64_t k = 0; k < total; ++k) {
            const Line &line = lines[k];
            if (line.scan != k / uint64_t(channels) || line.code != CodeOf(StreamSample(k)))
                QFAIL(qPrintable(QString("sample %1: scan %2 code %3, wanted code %4")
                                     .arg(k)
                                     .arg(line.scan)
                                     .arg(line.code)
                                     .arg(CodeOf(StreamSample(k)))));
        }
    }

    // The producer stops after 5000 samples: one underrun, at scan 5000, the
    // converter holding the last sample, nothing output after it.
    void aProducerThatStopsGivesOneUnderrun()
    {
        QTemporaryDir dir;
        QByteArray path = dir.filePath("capture.csv").toUtf8();
        qputenv("QANDEX_CAPTURE", path);
        QanSimUseManualClock(1);
        Sink sink;
        uint16_t id = StreamBoard(1, 4096, sink);
        std::vector<float> samples;
        for (uint64_t k = 0; k < 5000; ++k)
            samples.push_back(StreamSample(k));
        QCOMPARE(QanSetAoSamplingDataEx(id, 3000, samples.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        qunsetenv("QANDEX_CAPTURE");
        QanSimAdvanceClock(2500);
        QCOMPARE(QanSetAoSamplingDataEx(id, 2000, samples.data() + 3000), QAN_SUCCESS);
        QanSimAdvanceClock(100000);
        std::vector<Sink::Message> underruns = sink.Of(AOM_UNDERRUN);
        QCOMPARE(underruns.size(), size_t(1));
        QCOMPARE(underruns[0].lParam, LPARAM(5000));
        QVERIFY(sink.Of(AOM_OUTPUT_END).empty());
        int64_t scans = 0, underrun = 0;
        QCOMPARE(QanGetAoStreamStatus(id, &scans, &underrun), QAN_SUCCESS);
        QCOMPARE(scans, int64_t(5000));
        QCOMPARE(underrun, int64_t(5000));
        double value = 0;
        QCOMPARE(QanSimOutputValue(id, &value), QAN_SUCCESS);
        QCOMPARE(value, -10 + CodeOf(samples[4999]) * (20.0 / 65536));
        // Output has stopped: what comes now waits for the next start.
        QCOMPARE(QanSetAoSamplingDataEx(id, 10, samples.data()), QAN_SUCCESS);
        QCOMPARE(Room(id), 4096 - 10);
        QVERIFY(QanSimWaitForCaptures(10000));
        std::vector<Line> lines;
        QVERIFY(ReadCapture(path, 1, lines));
        QCOMPARE(lines.size(), size_t(5000));
        QCOMPARE(lines.back().code, CodeOf(samples[4999]));
    }

    // An underrun is found when the late samples come, not only at the next
    // tick: samples that arrive after their scan fell due do not continue the stream.
    void lateSamplesDoNotContinueTheStream()
    {
        QanSimUseManualClock(1);
        Sink sink;
        uint16_t id = StreamBoard(1, 4096, sink);
        std::vector<float> samples(100, 1.0f);
        QCOMPARE(QanSetAoSamplingDataEx(id, 100, samples.data()), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QanSimAdvanceClock(100);  // the last queued scan is out; the next is not due yet
        QVERIFY(sink.Of(AOM_UNDERRUN).empty());
        QanSimAdvanceClock(1);
        QCOMPARE(sink.Of(AOM_UNDERRUN).size(), size_t(1));
        QCOMPARE(sink.Of(AOM_UNDERRUN)[0].lParam, LPARAM(100));
        QCOMPARE(QanSetAoSamplingDataEx(id, 100, samples.data()), QAN_SUCCESS);  // for a next start
        QanSimAdvanceClock(1000);
        QCOMPARE(sink.Of(AOM_UNDERRUN).size(), size_t(1));
        int64_t scans = 0, underrun = 0;
        QCOMPARE(QanGetAoStreamStatus(id, &scans, &underrun), QAN_SUCCESS);
        QCOMPARE(scans, int64_t(100));
    }

    // The queue-low notice: once below the level, again only after a set-data.
    void tellsWhenTheQueueFallsLow()
    {
        QanSimUseManualClock(1);
        Sink sink;
        uint16_t id = StreamBoard(1, 4096, sink);
        std::vector<float> samples(4096, 0.5f);
        QCOMPARE(QanSetAoSamplingDataEx(id, 4096, samples.data()), QAN_SUCCESS);
        QCOMPARE(QanSetAoQueueLevel(id, 1000), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QanSimAdvanceClock(3000);
        QVERIFY(sink.Of(AOM_QUEUE_LOW).empty());  // 1096 left
        QanSimAdvanceClock(100);
        QCOMPARE(sink.Of(AOM_QUEUE_LOW).size(), size_t(1));
        QCOMPARE(Room(id), 4096 - 996);
        QanSimAdvanceClock(100);
        QCOMPARE(sink.Of(AOM_QUEUE_LOW).size(), size_t(1));
        QCOMPARE(QanSetAoSamplingDataEx(id, 10, samples.data()), QAN_SUCCESS);
        QanSimAdvanceClock(1);
        QCOMPARE(sink.Of(AOM_QUEUE_LOW).size(), size_t(2));
    }

    // What stream memory refuses and takes, and that the other memory types are as they were.
    void memoryTypes()
    {
        uint16_t id = Open("QAN000");
        float one = 1;
        QCOMPARE(QanSetAoMemoryType(id, 2), QAN_ERR_MEMORY_TYPE);
        QCOMPARE(QanSetAoMemoryType(id, QAN_AO_MEMORY_STREAM), QAN_SUCCESS);
        QCOMPARE(QanGetAoQueueRoom(id, nullptr), QAN_ERR_NULL_POINTER);
        QCOMPARE(Room(id), QAN_AO_MEMORY_SAMPLES);
        QCOMPARE(QanSetAoSamplingDataEx(id, 1, &one), QAN_SUCCESS);
        QCOMPARE(Room(id), QAN_AO_MEMORY_SAMPLES - 1);
        QCOMPARE(QanSetAoMemoryType(id, QAN_AO_MEMORY_RING), QAN_SUCCESS);  // the queue goes
        QCOMPARE(Room(id), QAN_AO_MEMORY_SAMPLES);
        QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_ERR_NO_DATA);
        QCOMPARE(QanSimSetAoQueueSamples(id, 0), QAN_ERR_SAMPLE_COUNT);
        char text[256];
        QanGetErrorString(QAN_ERR_QUEUE_FULL, text);
        QVERIFY(std::string(text).find("QanGetAoQueueRoom") != std::string::npos);
    }
};

int main(int argc, char **argv)
{
    qputenv("QANDEX_BOARDS", "QAN000,QAN001:4");  // read at the library's first call
    TestBoardStream test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_board_stream.moc"
