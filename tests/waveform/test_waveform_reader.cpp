// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a waveform file without the console: the outcomes the console
// reports, and the samples exactly as it loads them.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sanitizers.h"
#include "waveform_reader.h"

// Writes small files into temporary folders and runs the reader over them, either in one call
// through ReadWaveformFile or step by step through Open, CountLines and ReadValues, so that a file
// can be changed between the last two. A data-driven test takes its rows from the _data method of
// the same name. SetParallelism is static, so what a test sets holds for later readers until it is
// set back to 0, 0. The case without threads runs in a second process of this same program, which
// main tells apart by its argument.
class TestWaveformReader : public QObject {
    Q_OBJECT
private slots:
    void readsAsTheConsoleLoads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<float>>("samples");
        using V = std::vector<float>;
        QTest::newRow("no lines") << QByteArray() << V{};
        // Five lines, the last without a line end: the CR is no part of a value, x has no number
        // and gives 0, and the last line gives what stands before its comma.
        QTest::newRow("lines") << QByteArray("1\r\n-2.5\n3e2\nx\n0.001,1.5") << V{1, -2.5f, 300, 0, 0.001f};
    }

    void readsAsTheConsoleLoads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<float>, samples);
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before it is read.
        std::ofstream(path, std::ios::binary) << bytes.toStdString();
        std::unique_ptr<float[]> got;
        // No valid count, so a result that was never set cannot pass for an empty file.
        int32_t count = -1;
        QCOMPARE(ReadWaveformFile(path.c_str(), got, count).reason, Reason::None);
        QVERIFY(got);  // also for no lines
        QCOMPARE(std::vector<float>(got.get(), got.get() + count), samples);
    }

    // What the file holds beside its values, the same in one pass and in
    // pieces of two bytes on three threads, read two bytes at a time.
    void countsWhatIsNoNumber_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<int64_t>>("census");  // not numbers, first, trailing text, first, NULs
        QTest::addColumn<bool>("binary");
        using C = std::vector<int64_t>;
        // Lines are numbered from 1; a 0 for a first line means that there was none.
        QTest::newRow("numbers") << QByteArray("1\r\n-2.5\n3e2\n") << C{0, 0, 0, 0, 0} << false;
        QTest::newRow("no lines") << QByteArray() << C{0, 0, 0, 0, 0} << false;
        // One word of letters after the number, with or without blanks around it, is a unit and
        // not trailing text. The micro sign (C2 B5) and the Greek mu (CE BC) both belong to such a
        // word. The literal is split after \xb5 because the A would otherwise be read as another
        // hex digit.
        QTest::newRow("units") << QByteArray("1V\n2.5 mV \r\n3e2\tmA\n4\xc2\xb5"
                                             "A\n5dB\n6e\n7 \xce\xbcV")
                               << C{0, 0, 0, 0, 0} << false;
        QTest::newRow("not numbers") << QByteArray("time\n1\n\n  \n-\n.\ninf\n\"2\"\n") << C{7, 1, 0, 0, 0} << false;
        QTest::newRow("trailing text") << QByteArray("1\n2,5\n1;2\n1 2\n3 V/div\n1e+\n2V V\n4%\n5 \xc2")
                                       << C{0, 0, 8, 2, 0} << false;
        // Units of eight letters and more, ended by the bytes just outside the letters' range.
        QTest::newRow("long units") << QByteArray("1 abcdefghijklmnopq\n2 abcdefghijklmnop;\n3 abcdefgh ijk\n"
                                                  "4 abcdefghijklmno\xc2\xb5V\n5 ABCDEFGHZ[\n6 abcdefg@hij\n"
                                                  "7 abcdefghijklmnop   \r\n8 ZZZZZZZZ`\n9 zzzzzzzz{\n")
                                    << C{0, 0, 6, 2, 0} << false;
        QTest::newRow("long numbers") << QByteArray("1.2345678901234567890e-3,x\n1.5d3\n1.5d3;\n12345678901234567 ohm")
                                      << C{0, 0, 2, 1, 0} << false;
        QTest::newRow("a last line of no number") << QByteArray("1\n2\nend") << C{1, 3, 0, 0, 0} << false;
        QTest::newRow("NUL bytes") << QByteArray("1\n2\0\n\0\n", 7) << C{1, 3, 1, 2, 2} << true;
        QTest::newRow("control bytes") << QByteArray("1\x1b[0m\n") << C{0, 0, 1, 1, 0} << true;
        // A single B5 byte is not taken for a unit letter, unlike the two-byte form above, but it
        // does not make the file binary either.
        QTest::newRow("8-bit text") << QByteArray("\xb5V\n1\xb5V\n") << C{1, 1, 1, 2, 0} << false;
        // The byte 1A ends the text: the NUL and the x after it are not counted, and binary stays
        // false.
        QTest::newRow("after the end mark") << QByteArray("1\n2\x1a\0x\n", 7) << C{0, 0, 0, 0, 0} << false;
    }

    void countsWhatIsNoNumber()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<int64_t>, census);
        QFETCH(bool, binary);
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        std::ofstream(path, std::ios::binary) << bytes.toStdString();
        for (bool inPieces : {false, true}) {
            WaveformReader::SetParallelism(inPieces ? 3 : 0, inPieces ? 2 : 0, inPieces ? 2 : 0);
            std::unique_ptr<float[]> samples;
            int32_t count = -1;
            WaveformCensus got;
            QCOMPARE(ReadWaveformFile(path.c_str(), samples, count, &got).reason, Reason::None);
            // Set back before the census is compared, since a failed QCOMPARE returns from the
            // test at once.
            WaveformReader::SetParallelism(0, 0);
            QCOMPARE((std::vector<int64_t>{got.notNumbers, got.firstNotNumberLine, got.trailingText,
                         got.firstTrailingTextLine, got.nulBytes}),
                census);
            QCOMPARE(got.binary, binary);
        }
    }

    // Binary bytes only count in the text's first 64 KiB.
    void looksForBinaryBytesAtTheStart()
    {
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        // At offset 65535 the byte is the last of the first 64 KiB and counts; at 65536 it is the
        // first one past them.
        for (size_t at : {size_t(65535), size_t(65536)}) {
            std::string bytes(at, ' ');
            bytes += '\x01';
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            std::unique_ptr<float[]> samples;
            int32_t count = -1;
            WaveformCensus got;
            QCOMPARE(ReadWaveformFile(path.c_str(), samples, count, &got).reason, Reason::None);
            QCOMPARE(got.binary, at < 65536);
        }
    }

    void reportsWhatStopsIt()
    {
        QTemporaryDir dir;
        std::string fifo = dir.filePath("pipe.csv").toStdString();
        // Nothing ever opens the pipe for writing, so a reader that opened it in blocking mode
        // would hang here.
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        // Starts with an array and a count of 1, so that the checks below show a failed load
        // clearing both.
        std::unique_ptr<float[]> samples(new float[1]);
        int32_t count = 1;
        QCOMPARE(ReadWaveformFile(dir.filePath("gone.csv").toUtf8(), samples, count).reason, Reason::NoSuchFile);
        QVERIFY(!samples);
        QCOMPARE(count, 0);
        samples.reset(new float[1]);
        QCOMPARE(ReadWaveformFile(fifo.c_str(), samples, count).reason, Reason::NotRegular);
        QVERIFY(!samples);
        samples.reset(new float[1]);
        // A regular file by its mode, but reading at offset 0 meets an unmapped address and fails.
        QCOMPARE(ReadWaveformFile("/proc/self/mem", samples, count).reason, Reason::ReadFailed);
        QVERIFY(!samples);
    }

    // A file rewritten between the count and the values is not loaded, as
    // neither the old file nor the new one: in one pass, and in pieces of
    // two bytes on three threads.
    void refusesAFileChangedBetweenThePasses_data()
    {
        QTest::addColumn<QByteArray>("counted");
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<int>("time");  // of the last change: kept as it was (-1), left (0) or later (1)
        QTest::addColumn<bool>("inPieces");
        QTest::addColumn<bool>("loads");
        for (bool inPieces : {false, true}) {
            const char *how = inPieces ? "in pieces" : "in one pass";
            // Returns a pointer because a plain auto return type would copy the row, and the
            // columns must be streamed into the row itself.
            auto row = [&](const char *name) { return &QTest::newRow(qPrintable(QString("%1, %2").arg(name, how))); };
            *row("shorter") << QByteArray("1\n2\n3\n") << QByteArray("1\n2\n") << 0 << inPieces << false;
            *row("a line shorter") << QByteArray("1\n2\n33\n") << QByteArray("1\n2\n3\n") << 0 << inPieces << false;
            *row("longer") << QByteArray("1\n2\n") << QByteArray("1\n2\n3\n") << 0 << inPieces << false;
            *row("a line longer") << QByteArray("1\n2\n") << QByteArray("1\n22\n") << 0 << inPieces << false;
            *row("last line ended") << QByteArray("1\n2") << QByteArray("1\n2\n") << 0 << inPieces << false;
            *row("same size, later") << QByteArray("1\n2\n") << QByteArray("3\n4\n") << 1 << inPieces << false;
            // Same size and time, as when a writer rewrote the file in place
            // from before it was opened: only the bytes tell.
            *row("lines moved") << QByteArray("1\n22\n3\n") << QByteArray("1\n2\n33\n") << -1 << inPieces << false;
            *row("same lines, other digits")
                << QByteArray("1\n2\n3\n") << QByteArray("1\n5\n3\n") << -1 << inPieces << false;
            *row("unchanged") << QByteArray("1\n2\n3\n") << QByteArray() << 0 << inPieces << true;
        }
    }

    void refusesAFileChangedBetweenThePasses()
    {
        QFETCH(QByteArray, counted);
        QFETCH(QByteArray, changed);
        QFETCH(int, time);
        QFETCH(bool, inPieces);
        QFETCH(bool, loads);
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        std::ofstream(path, std::ios::binary) << counted.toStdString();
        struct stat before;
        QCOMPARE(stat(path.c_str(), &before), 0);
        WaveformReader::SetParallelism(inPieces ? 3 : 0, inPieces ? 2 : 0);
        WaveformReader reader;
        // The order matters: the count is the first pass over the file, and ReadValues is checked
        // against it.
        QVERIFY(reader.Open(path.c_str()));
        int64_t lines = reader.CountLines();
        QVERIFY(lines > 0);
        // An empty changed column means that the file is left alone, not that it is emptied.
        if (!changed.isEmpty()) {
            // Rewritten in place, as an editor or a logger would.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << changed.toStdString();
            // The stream above is closed by now; a write after this point would move the time
            // again. UTIME_OMIT leaves the access time as it is.
            timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            // A whole second later, so that the change shows even where file times are coarse.
            times[1].tv_sec += time > 0 ? 1 : 0;
            if (time != 0)
                QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        std::vector<float> values(lines);
        QCOMPARE(reader.ReadValues(values.data(), int32_t(lines)), loads);
        WaveformReader::SetParallelism(0, 0);
        if (loads && changed.isEmpty())
            QCOMPARE(values, (std::vector<float>{1, 2, 3}));
    }

    void readsInOnePassWhenNoThreadStarts()
    {
        if (kSanitized)
            QSKIP("the sanitizers reserve more address space than the limit leaves");
        // The address space limit holds for a whole process, so the case runs in a child and
        // leaves the other tests alone.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"-child-no-threads"});
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

// In a child process: with too little address space left for a thread's
// stack, a file of many pieces still loads whole, on the calling thread.
// Exit status 0 if it does.
int LoadWithoutThreads()
{
    QTemporaryDir dir;
    std::string path = dir.filePath("w.csv").toStdString();
    std::vector<float> expected;
    {
        std::ofstream out(path, std::ios::binary);
        // Quarters are exact in a float, and the longest value, 4999.75, just fits the stream's
        // six digits, so the samples can be compared for equality. Every third line ends in CR LF.
        for (int i = 0; i < 20000; ++i) {
            out << i * 0.25 << (i % 3 ? "\n" : "\r\n");
            expected.push_back(i * 0.25f);
        }
    }
    // Pieces of 1000 bytes cut this file into more than a hundred, so threads would be wanted.
    WaveformReader::SetParallelism(8, 1000);
    long pages = 0, pageSize = sysconf(_SC_PAGESIZE);
    // The first field is the size of the address space in pages.
    std::ifstream("/proc/self/statm") >> pages;
    // What is in use now plus 4 MiB: room for the reader's buffers, but not for a usual 8 MiB
    // thread stack. Only the soft limit is lowered, so it can be raised again below.
    rlimit limit = {rlim_t(pages * pageSize + (4 << 20)), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    // A trial thread proves that the limit works; if it started, the load would show nothing about
    // running without threads.
    bool threadStarts = true;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error &) {
        threadStarts = false;
    }
    std::unique_ptr<float[]> samples;
    int32_t count = 0;
    Reason outcome = ReadWaveformFile(path.c_str(), samples, count).reason;
    // Lifted before the comparison, which allocates a vector of its own.
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    if (threadStarts || outcome != Reason::None ||
        std::vector<float>(samples.get(), samples.get() + count) != expected) {
        qWarning() << "a thread started:" << threadStarts << "outcome" << int(outcome) << "count" << count;
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // Handled before QTest sees the arguments, as this one is not an option of its own.
    if (argc == 2 && std::string(argv[1]) == "-child-no-threads")
        return LoadWithoutThreads();
    QCoreApplication app(argc, argv);
    TestWaveformReader test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_waveform_reader.moc"
