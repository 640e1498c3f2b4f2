// Reading a waveform file without the console: the outcomes the console
// reports, and the samples exactly as it loads them.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "WaveformReader.h"

Q_DECLARE_METATYPE(WaveformRead)

class TestWaveformReader : public QObject {
    Q_OBJECT
private slots:
    void readsAsTheConsoleLoads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<float>>("samples");
        using V = std::vector<float>;
        QTest::newRow("no lines") << QByteArray() << V{};
        QTest::newRow("lines") << QByteArray("1\r\n-2.5\n3e2\nx\n0.001,1.5") << V{1, -2.5f, 300, 0, 0.001f};
    }

    void readsAsTheConsoleLoads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<float>, samples);
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        std::ofstream(path, std::ios::binary) << bytes.toStdString();
        std::unique_ptr<float[]> got;
        int32_t count = -1;
        QCOMPARE(ReadWaveformFile(path.c_str(), got, count), WaveformRead::Loaded);
        QVERIFY(got);  // also for no lines
        QCOMPARE(std::vector<float>(got.get(), got.get() + count), samples);
    }

    void reportsWhatStopsIt()
    {
        QTemporaryDir dir;
        std::string fifo = dir.filePath("pipe.csv").toStdString();
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        std::unique_ptr<float[]> samples(new float[1]);
        int32_t count = 1;
        QCOMPARE(ReadWaveformFile(dir.filePath("gone.csv").toUtf8(), samples, count), WaveformRead::CannotOpen);
        QVERIFY(!samples);
        QCOMPARE(count, 0);
        samples.reset(new float[1]);
        QCOMPARE(ReadWaveformFile(fifo.c_str(), samples, count), WaveformRead::CannotOpen);
        QVERIFY(!samples);
        samples.reset(new float[1]);
        QCOMPARE(ReadWaveformFile("/proc/self/mem", samples, count), WaveformRead::ReadFailed);
        QVERIFY(!samples);
    }

    // A file rewritten between the count and the values is not loaded, as
    // neither the old file nor the new one.
    void refusesAFileChangedBetweenThePasses_data()
    {
        QTest::addColumn<QByteArray>("counted");
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<bool>("touched");  // only the time of the last change differs
        QTest::newRow("shorter") << QByteArray("1\n2\n3\n") << QByteArray("1\n2\n") << false;
        QTest::newRow("a line shorter") << QByteArray("1\n2\n33\n") << QByteArray("1\n2\n3\n") << false;
        QTest::newRow("longer") << QByteArray("1\n2\n") << QByteArray("1\n2\n3\n") << false;
        QTest::newRow("a line longer") << QByteArray("1\n2\n") << QByteArray("1\n22\n") << false;
        QTest::newRow("last line ended") << QByteArray("1\n2") << QByteArray("1\n2\n") << false;
        QTest::newRow("same size, later") << QByteArray("1\n2\n") << QByteArray("3\n4\n") << true;
        QTest::newRow("unchanged") << QByteArray("1\n2\n") << QByteArray() << false;
    }

    void refusesAFileChangedBetweenThePasses()
    {
        QFETCH(QByteArray, counted);
        QFETCH(QByteArray, changed);
        QFETCH(bool, touched);
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        std::ofstream(path, std::ios::binary) << counted.toStdString();
        WaveformReader reader;
        QVERIFY(reader.Open(path.c_str()));
        int64_t lines = reader.CountLines();
        QVERIFY(lines > 0);
        if (!changed.isEmpty()) {
            // Rewritten in place, as an editor or a logger would.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << changed.toStdString();
            if (touched) {
                timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
                QCOMPARE(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
            }
        }
        std::vector<float> values(lines);
        QCOMPARE(reader.ReadValues(values.data(), int32_t(lines)), changed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWaveformReader)
#include "test_waveform_reader.moc"
