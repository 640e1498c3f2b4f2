// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board's capture against targets that cannot take all of it:
// a reader slower than the output to the end, and a size limit.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qandex.h"
#include "qandex_sim.h"
#include "stderr_capture.h"

namespace {

// What a capture holds, read line by line as an independent check of its
// format: samples numbered from 0 on, each either written or counted in a gap.
struct Census {
    uint64_t next = 0;     // the index the next line must begin at
    uint64_t samples = 0;  // lines of one sample
    uint64_t gaps = 0;     // gap lines
    bool wholeLines = true;
    QString fault;  // the first line out of order or of no known form

    explicit Census(const std::string &text, double periodUs)
    {
        size_t at = 0;
        while (at < text.size() && fault.isEmpty()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                wholeLines = false;  // a last line cut short
                break;
            }
            std::string line = text.substr(at, end - at);
            at = end + 1;
            unsigned long long lost, from, index;
            double value, dueUs;
            unsigned code;
            if (std::sscanf(line.c_str(), "# gap: %llu samples lost from index %llu", &lost, &from) == 2) {
                if (from != next || lost == 0)
                    fault = QString::fromStdString(line);
                next += lost;
                ++gaps;
            } else if (std::sscanf(line.c_str(), "%lf,%llu,%lf,%u", &value, &index, &dueUs, &code) == 4) {
                if (index != next || dueUs != index * periodUs)
                    fault = QString::fromStdString(line);
                ++next;
                ++samples;
            } else {
                fault = QString::fromStdString(line);
            }
        }
    }
};

// The bytes of a file from `offset` on.
std::string ReadFrom(const QString &path, qint64 offset)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    in.seekg(offset);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True once the board's repeat count has moved on from what it is now.
bool OutputGoesOn(uint16_t id)
{
    int32_t first = 0, later = 0;
    QanGetAoRepeatCount(id, &first);
    for (int i = 0; i < 1000 && later <= first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QanGetAoRepeatCount(id, &later);
    }
    return later > first;
}

// Opens the board and starts it outputting `samples` repeatedly at `clockUs`.
uint16_t Start(const std::vector<float> &samples, float clockUs)
{
    uint16_t id = 0;
    if (QanInit("QAN000", &id) != QAN_SUCCESS)
        return 0;
    QanSetAoRepeatTimes(id, 0);
    QanSetAoSamplingClock(id, clockUs);
    QanSetAoSamplingDataEx(id, int32_t(samples.size()), samples.data());
    QanEnableAo(id, 0);
    if (QanStartAo(id) != QAN_SUCCESS)
        return 0;
    return id;
}

std::vector<float> Ramp()
{
    std::vector<float> wave;
    wave.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        wave.push_back(float(i % 200) / 10 - 10);
    return wave;
}

// A capture sink of the test's own: what it was handed, in order.
struct Sunk {
    std::mutex lock;
    std::vector<int32_t> kinds;  // of every block
    std::vector<uint16_t> codes;
    uint64_t next = 0;  // the index the next block must begin at
    uint64_t lost = 0, ended = 0, produced = 0;
    int channels = 0;
    double periodUs = 0;
    bool inOrder = true;
    int sleepMs = 0;  // a sink that is slow to take its blocks

    static void Take(void *context, const QanSimCaptureBlock *block)
    {
        Sunk &s = *static_cast<Sunk *>(context);
        std::lock_guard<std::mutex> hold(s.lock);
        s.kinds.push_back(block->kind);
        switch (block->kind) {
        case QAN_SIM_CAPTURE_BEGIN:
            s.channels = block->channels;
            s.periodUs = block->periodUs;
            s.next = 0;
            break;
        case QAN_SIM_CAPTURE_SAMPLES:
        case QAN_SIM_CAPTURE_LOST:
            s.inOrder &= block->first == s.next && block->count > 0;
            s.next = block->first + block->count;
            if (block->kind == QAN_SIM_CAPTURE_LOST)
                s.lost += block->count;
            else
                s.codes.insert(s.codes.end(), block->codes, block->codes + block->count);
            break;
        case QAN_SIM_CAPTURE_END:
            s.inOrder &= block->count == s.next;
            s.produced += block->count;
            ++s.ended;
            break;
        }
        if (s.sleepMs && block->kind == QAN_SIM_CAPTURE_SAMPLES)
            std::this_thread::sleep_for(std::chrono::milliseconds(s.sleepMs));
    }
};

// The code of a sample in the +-10 V range, worked out in long double here.
uint16_t CodeOf(float v)
{
    long double x = (static_cast<long double>(v) + 10) * 65536 / 20;
    return static_cast<uint16_t>(std::clamp(std::nearbyint(x), 0.0L, 65535.0L));
}

}  // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup()
    {
        QanSimReset();
        qunsetenv("QANDEX_CAPTURE");
        qunsetenv("QANDEX_CAPTURE_LIMIT");
    }

    // A reader that stays slower than a 1 us clock to the end (4 KiB every
    // 10 ms) while a child process outputs for 2 s, stops and exits: the
    // capture marks every run of samples it loses where it lost them, with
    // one message saying so, and what is left when the exit gives up is
    // left out at the end.
    void aReaderSlowToTheEndGetsGapLines()
    {
        QTemporaryDir dir;
        QString fifo = dir.filePath("capture");
        QVERIFY(mkfifo(fifo.toUtf8().constData(), 0600) == 0);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QANDEX_CAPTURE", fifo);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"-child-output", "2000"});
        QVERIFY(child.waitForStarted());

        int in = open(fifo.toUtf8().constData(), O_RDONLY);
        QVERIFY(in >= 0);
        std::string got;
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        double firstGapS = -1;
        static char buffer[4096];
        for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) {
            got.append(buffer, size_t(n));
            if (firstGapS < 0 && got.find("# gap:") != std::string::npos)
                firstGapS = std::chrono::duration<double>(Clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        close(in);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QString messages = QString::fromUtf8(child.readAllStandardError());

        Census census(got, 1.0);
        QVERIFY2(census.fault.isEmpty(), qPrintable(census.fault));
        QVERIFY2(census.gaps > 0, qPrintable(QString("no gap line in %1 samples read").arg(census.samples)));
        // The first gap reaches the reader about when the queue fills (1 s of
        // a 1 us clock), one chunk's write later: not after the exit's 3 s.
        QVERIFY2(firstGapS >= 0 && firstGapS < 3.0,
            qPrintable(QString("the first gap line came after %1 s").arg(firstGapS)));
        // 2 s of a 1 us clock, less the queue's last 1 Mi samples that the exit
        // left: far more than the reader took, the rest counted in gaps.
        QVERIFY2(census.next > 500000 && census.next > 5 * census.samples,
            qPrintable(QString("%1 samples counted, %2 read").arg(census.next).arg(census.samples)));
        QCOMPARE(messages.count("cannot keep up"), 1);
        QCOMPARE(messages.count("takes no more"), 1);
        QCOMPARE(messages.count("qandex:"), 2);
    }

    void aLimitEndsTheCaptureThere_data()
    {
        QTest::addColumn<QByteArray>("limit");  // as QANDEX_CAPTURE_LIMIT gives it
        QTest::addColumn<qint64>("bytes");      // what it means
        QTest::addColumn<qint64>("before");     // what earlier outputs left in the file
        QTest::newRow("bytes") << QByteArray("4096") << qint64(4096) << qint64(0);
        QTest::newRow("KiB") << QByteArray("8K") << qint64(8192) << qint64(0);
        QTest::newRow("MiB") << QByteArray("1M") << (qint64(1) << 20) << qint64(0);
        // Earlier outputs' bytes count: a sparse file stands for them.
        QTest::newRow("MiB, after earlier outputs")
            << QByteArray("3M") << (qint64(3) << 20) << (qint64(3) << 20) - 5000;
        QTest::newRow("GiB, after earlier outputs")
            << QByteArray("2G") << (qint64(2) << 30) << (qint64(2) << 30) - 5000;
        QTest::newRow("full already") << QByteArray("4K") << qint64(4096) << qint64(4096);
        QTest::newRow("past it already") << QByteArray("4K") << qint64(4096) << qint64(10000);
    }

    // The capture ends at the last whole line within the limit, with one
    // message; the output goes on, and the next output's capture ends at once.
    void aLimitEndsTheCaptureThere()
    {
        QFETCH(QByteArray, limit);
        QFETCH(qint64, bytes);
        QFETCH(qint64, before);
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        if (before) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.resize(before));
        }
        Stderr messages;
        qputenv("QANDEX_CAPTURE", path.toUtf8());
        qputenv("QANDEX_CAPTURE_LIMIT", limit);
        uint16_t id = Start(Ramp(), 10);
        QVERIFY(id);
        QString reached = QString("qandex: the capture to %1 has reached its limit of %2 bytes (QANDEX_CAPTURE_LIMIT); "
                                  "output goes on without it\n")
                              .arg(path)
                              .arg(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(messages.Text().contains(reached), 20000);
        QVERIFY(OutputGoesOn(id));
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QVERIFY(QanSimWaitForCaptures(10000));
        QCOMPARE(messages.Text(), reached);

        qint64 size = QFileInfo(path).size();
        if (before >= bytes) {
            QCOMPARE(size, before);
        } else {
            QVERIFY2(size <= bytes && size > bytes - 96, qPrintable(QString::number(size)));  // a line is shorter
            Census census(ReadFrom(path, before), 10.0);
            QVERIFY2(census.fault.isEmpty(), qPrintable(census.fault));
            QVERIFY(census.wholeLines);
            QCOMPARE(census.gaps, uint64_t(0));
            QVERIFY(census.samples > 0);
        }

        // The next output finds the file full.
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(messages.Text().count("qandex:"), 2, 10000);
        QVERIFY(OutputGoesOn(id));
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QVERIFY(QanSimWaitForCaptures(10000));
        QCOMPARE(messages.Text(), reached + reached);
        QCOMPARE(QFileInfo(path).size(), size);
    }

    void aSinkOfTheCallersOwnGetsEverySample_data()
    {
        QTest::addColumn<QByteArray>("limit");  // QANDEX_CAPTURE_LIMIT for the file beside the sink; none if empty
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("a file whose limit ends it") << QByteArray("4K");
        QTest::newRow("a limit that is no size") << QByteArray("12X");
    }

    // Whatever the environment's capture does, the sink is handed every
    // sample in order, with the codes the converter takes for them and the
    // board's own count at the end; a reset ends it.
    void aSinkOfTheCallersOwnGetsEverySample()
    {
        QFETCH(QByteArray, limit);
        QTemporaryDir dir;
        Stderr messages;
        if (!limit.isEmpty()) {
            qputenv("QANDEX_CAPTURE", dir.filePath("capture.csv").toUtf8());
            qputenv("QANDEX_CAPTURE_LIMIT", limit);
        }
        std::vector<float> ramp = Ramp();
        uint16_t id = 0;
        QCOMPARE(QanInit("QAN000", &id), QAN_SUCCESS);
        Sunk sunk;
        QCOMPARE(QanSimCaptureTo(id, &Sunk::Take, &sunk), QAN_SUCCESS);
        QanSetAoRepeatTimes(id, 3);
        QanSetAoSamplingClock(id, 10);
        QanSetAoSamplingDataEx(id, int32_t(ramp.size()), ramp.data());
        QanEnableAo(id, 0);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QCOMPARE(QanSimCaptureTo(id, nullptr, nullptr), QAN_ERR_BUSY);
        QVERIFY(QanSimWaitForCaptures(10000));
        QTRY_COMPARE_WITH_TIMEOUT(sunk.ended, uint64_t(1), 10000);
        QVERIFY(QanSimWaitForCaptures(10000));
        {
            std::lock_guard<std::mutex> hold(sunk.lock);
            QVERIFY(sunk.inOrder);
            QCOMPARE(sunk.kinds.front(), QAN_SIM_CAPTURE_BEGIN);
            QCOMPARE(sunk.kinds.back(), QAN_SIM_CAPTURE_END);
            QCOMPARE((std::pair{sunk.channels, sunk.periodUs}), (std::pair{1, 10.0}));
            QCOMPARE(sunk.produced, uint64_t(3000));
            QCOMPARE(sunk.lost, uint64_t(0));
            QCOMPARE(sunk.codes.size(), size_t(3000));
            for (size_t k = 0; k < sunk.codes.size(); ++k)
                QCOMPARE(sunk.codes[k], CodeOf(ramp[k % ramp.size()]));
        }
        // A reset returns the board to the environment's capture alone.
        QCOMPARE(QanResetDevice(id), QAN_SUCCESS);
        QanSetAoSamplingDataEx(id, int32_t(ramp.size()), ramp.data());
        QanEnableAo(id, 0);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QVERIFY(QanSimWaitForCaptures(10000));
        QCOMPARE(sunk.ended, uint64_t(1));
        if (limit.isEmpty())
            QCOMPARE(messages.Text(), QString());
    }

    // A sink far slower than a 1 us clock loses the oldest samples it was
    // not yet handed, each run of them handed over as LOST in its place: what
    // it saw and what it lost come to the board's count.
    void aSlowSinkIsToldWhatItLost()
    {
        Sunk sunk;
        sunk.sleepMs = 20;
        uint16_t id = 0;
        QCOMPARE(QanInit("QAN000", &id), QAN_SUCCESS);
        QCOMPARE(QanSimCaptureTo(id, &Sunk::Take, &sunk), QAN_SUCCESS);
        std::vector<float> ramp = Ramp();
        QanSetAoRepeatTimes(id, 0);
        QanSetAoSamplingClock(id, 1);
        QanSetAoSamplingDataEx(id, int32_t(ramp.size()), ramp.data());
        QanEnableAo(id, 0);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(sunk.ended, uint64_t(1), 30000);
        std::lock_guard<std::mutex> hold(sunk.lock);
        QVERIFY(sunk.inOrder);
        QVERIFY2(sunk.lost > 0, qPrintable(QString::number(sunk.produced)));
        QCOMPARE(sunk.codes.size() + sunk.lost, sunk.produced);
        QVERIFY(sunk.produced > 1000000);
    }

    void aLimitThatIsNoSizeWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("limit");
        for (const char *limit : {"12X", "abc", "0", "-5", "1.5M", "K", "4k", "8KiB", " 64", "64 ", "20000000000G"})
            QTest::newRow(limit) << QByteArray(limit);
    }

    // A limit that cannot be read is not taken for no limit: the capture is
    // not written, with one message naming what was set, and output goes on.
    void aLimitThatIsNoSizeWritesNothing()
    {
        QFETCH(QByteArray, limit);
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        Stderr messages;
        qputenv("QANDEX_CAPTURE", path.toUtf8());
        qputenv("QANDEX_CAPTURE_LIMIT", limit);
        uint16_t id = Start(Ramp(), 10);
        QVERIFY(id);
        QTRY_VERIFY_WITH_TIMEOUT(messages.Text().contains("qandex:"), 10000);
        QVERIFY(OutputGoesOn(id));
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
        QVERIFY(QanSimWaitForCaptures(10000));
        QString text = messages.Text();
        QCOMPARE(text.count("qandex:"), 1);
        QVERIFY2(text.contains("is not written: QANDEX_CAPTURE_LIMIT=" + limit + " is no size"), qPrintable(text));
        QVERIFY(!QFileInfo::exists(path));
    }
};

// Outputs a ramp at a 1 us clock for the given milliseconds to the capture
// that the environment names, stops, and exits.
int OutputFor(int ms)
{
    uint16_t id = Start(Ramp(), 1);
    if (!id)
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return QanStopAo(id) == QAN_SUCCESS && QanExit(id) == QAN_SUCCESS ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "-child-output")
        return OutputFor(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_capture.moc"
