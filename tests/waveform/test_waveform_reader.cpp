// Reading a waveform file without the console: the outcomes the console
// reports, and the samples exactly as it loads them.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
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
        QCOMPARE(ReadWaveformFile(fifo.c_str(), samples, count), WaveformRead::ReadFailed);
        QVERIFY(!samples);
    }
};

QTEST_GUILESS_MAIN(TestWaveformReader)
#include "test_waveform_reader.moc"
