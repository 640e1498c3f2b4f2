// SPDX-License-Identifier: GPL-3.0-or-later
// The load command on the real console: the chooser, the buttons, the status
// log, and what the sample buffer holds after files of every kind.
#include <QProcess>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <vector>

#include "console.h"
#include "files.h"
#include "sanitizers.h"

namespace {

// Most tests write a file into a temporary folder, load it through the chooser or straight through
// LoadWaveformFile, and compare the log, m_pSamples and m_nSampleCount. The log is replaced at
// each stage, so a check after a load sees its last message. A load that fails on opening or
// reading keeps the earlier array, while one that fails for want of memory leaves a null pointer
// beside a non-zero count. The test of a failed allocation starts this same program again as a
// child, which main recognises by its arguments.
const QString kReading = "データを読み込んでいます\r\n";
const QString kCannotOpen = "ファイルが開けません。\r\n";
const QString kNoMemory = "データ保存用メモリの確保ができません\r\n";
const QString kReadFailed = "ファイルの読み込みに失敗しました\r\n";

// Which of the console's controls are enabled, by id.
QList<int> EnabledControls(CTandrelDlg &dlg)
{
    // Relies on the ids from IDC_DEVICE_NAME to IDC_REPEAT_COUNT being consecutive and each having
    // a widget. The result is in id order, so expected lists must be too.
    QList<int> ids;
    for (int id = IDC_DEVICE_NAME; id <= IDC_REPEAT_COUNT; ++id)
        if (dlg.GetDlgItemWidget(id)->isEnabled())
            ids << id;
    return ids;
}

}  // namespace

class TestLoadWaveform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }

    void loadsTheChosenFile()
    {
        QTemporaryDir dir;
        WriteFile(dir, "wave.csv", "1\n-2.5\n3e2\n");
        Console dlg;
        QStringList filters;
        QString suffix;
        bool existingOnly = false, opens = false, overTheConsole = false;
        QList<int> enabledWhileChoosing;
        QStringList logs;
        RunModal(dlg, [&] {
            // Records every change of the log, which shows that the reading message appears before
            // the loaded one and is replaced by it.
            QObject::connect(LogBox(dlg), &QPlainTextEdit::textChanged, [&] { logs << LogText(dlg); });
            // The chooser runs its own loop inside the click below, so what it looks like has to
            // be noted here and compared once the console has closed.
            WhenModal<QFileDialog>([&](QFileDialog *fd) {
                enabledWhileChoosing = EnabledControls(dlg);
                filters = fd->nameFilters();
                suffix = fd->defaultSuffix();
                existingOnly = fd->fileMode() == QFileDialog::ExistingFile;
                opens = fd->acceptMode() == QFileDialog::AcceptOpen;
                overTheConsole = fd->parentWidget() == dlg.Widget();
                auto *edit = fd->findChild<QLineEdit *>("fileNameEdit");
                edit->setText(dir.filePath("wave"));  // the default extension completes it
                QTest::keyClick(edit, Qt::Key_Return);
            });
            QTest::mouseClick(Button(dlg, IDC_LOAD_WAVEFORM), Qt::LeftButton);
            QCOMPARE(EnabledControls(dlg).size(), 11);
        });
        QCOMPARE(filters, QStringList{"CSVファイル (*.csv)"});
        QCOMPARE(suffix, QString("csv"));
        QVERIFY(existingOnly);
        QVERIFY(opens);
        QVERIFY(overTheConsole);
        // Seven of the eleven controls stay enabled while the chooser is open; the other four come
        // back afterwards, as the count of 11 above shows.
        QCOMPARE(enabledWhileChoosing,
            (QList<int>{IDC_DEVICE_NAME, IDC_EXIT, IDC_CLOCK_PERIOD, IDC_OUTPUT_RANGE, IDC_REPEAT_OUTPUT, IDC_LOG,
                IDC_REPEAT_COUNT}));
        QCOMPARE(logs, (QStringList{kReading, kLoaded}));
        QCOMPARE(dlg.Samples(), (std::vector<float>{1.0f, -2.5f, 300.0f}));
    }

    void cancellingChangesNothing()
    {
        QTemporaryDir dir;
        std::string first = WriteFile(dir, "a.csv", "4\n5\n");
        Console dlg;
        RunModal(dlg, [&] {
            dlg.LoadWaveformFile(first.c_str());
            // The address is kept as well as the contents, so that freeing the array and loading
            // it again would be noticed.
            float *before = dlg.m_pSamples;
            LogBox(dlg)->setPlainText("note");
            ChooseFile("");
            QTest::mouseClick(Button(dlg, IDC_LOAD_WAVEFORM), Qt::LeftButton);
            // The note survives, so the reading message is written only after a file has been
            // chosen.
            QCOMPARE(LogText(dlg), QString("note"));
            QCOMPARE(dlg.m_pSamples, before);
            QCOMPARE(dlg.m_nSampleCount, 2);
            QCOMPARE(EnabledControls(dlg).size(), 11);
        });
    }

    void refusesANameThatDoesNotExist()
    {
        QTemporaryDir dir;
        Console dlg;
        QString warning;
        RunModal(dlg, [&] {
            WhenModal<QFileDialog>([&](QFileDialog *fd) {
                auto *edit = fd->findChild<QLineEdit *>("fileNameEdit");
                edit->setText(dir.filePath("missing.csv"));
                WhenModal<QMessageBox>(
                    [&, fd](QMessageBox *box) {
                        warning = box->text();
                        QTest::keyClick(box, Qt::Key_Return);
                        // Escape is put off until the warning has closed and the chooser's own
                        // loop runs again. Sent at once, it would reach the chooser while the
                        // warning still blocks it.
                        QTimer::singleShot(0, fd, [fd] { QTest::keyClick(fd, Qt::Key_Escape); });
                    },
                    fd);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            QTest::mouseClick(Button(dlg, IDC_LOAD_WAVEFORM), Qt::LeftButton);
            QCOMPARE(LogText(dlg), QString());
        });
        QVERIFY(!warning.isEmpty());
        QVERIFY(!dlg.m_pSamples);
    }

    void readsEveryLineAsOneSample_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<float>>("samples");
        using V = std::vector<float>;
        QTest::newRow("empty file") << QByteArray() << V{};
        // 0x1A ends the data, here before the first sample. The literal is split because a hex
        // escape takes in every hex digit after it, so "\x1A1" would be a single escape.
        QTest::newRow("0x1A first") << QByteArray("\x1A"
                                                  "1\n2\n")
                                    << V{};
        QTest::newRow("LF") << QByteArray("1\n2\n3\n") << V{1, 2, 3};
        QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n3\r\n") << V{1, 2, 3};
        QTest::newRow("no last LF") << QByteArray("1\n2\n3") << V{1, 2, 3};
        // The extra LF ends a fourth, empty line, which counts as a sample of 0.
        QTest::newRow("one more LF") << QByteArray("1\n2\n3\n\n") << V{1, 2, 3, 0};
        // A CR does not end a line: the file is one line, and the number stops at the first CR.
        QTest::newRow("CR alone") << QByteArray("1\r2\r3\r") << V{1};
        // The number at the start of a line counts and the rest is dropped: "time,value" gives 0,
        // "0.001,1.5" gives 0.001 and "1,5" gives 1.
        QTest::newRow("heading") << QByteArray("time,value\n0.001,1.5\n1,5\n") << V{0, 0.001f, 1};
        // Leading blanks and a trailing unit are passed over, but hex and "inf" are not
        // understood: "0x10" stops after its 0, and "inf" gives 0.
        QTest::newRow("forms") << QByteArray("12.5e-1\n-.5\n3.5V\n \t2\n0x10\ninf\n") << V{1.25f, -0.5f, 3.5f, 2, 0, 0};
        // The mark is not skipped, so the first line does not begin with a number and reads as 0.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "1\n2\n")
                                         << V{0, 2};
        // Values too large for a float become infinite, and 1e-50 is too small and becomes 0.
        QTest::newRow("range") << QByteArray("1e39\n-1e39\n1e-50\n0.1\n")
                               << V{INFINITY, -INFINITY, 0, 0.100000001490116119384765625f};
        QTest::newRow("after 0x1A") << QByteArray("1\n2\n\x1A"
                                                  "3\n4\n")
                                    << V{1, 2};
        // The length of 6 is given because the constructor would otherwise stop at the NUL. Within
        // the line the NUL ends the number, so the 5 is dropped.
        QTest::newRow("NUL bytes") << QByteArray("1\0"
                                                 "5\n2\n",
                                          6)
                                   << V{1, 2};
        // This line is ten million bytes long and spans many read blocks, with the number in the
        // middle, yet must remain one sample.
        QTest::newRow("long line") << (QByteArray(5'000'000, ' ') + "2.5" + QByteArray(5'000'000, 'x') + "\n7")
                                   << V{2.5f, 7};
        // Blank lines: each is a sample of 0 and keeps the later ones in place.
        QTest::newRow("empty line") << QByteArray("1\n\n2\n") << V{1, 0, 2};
        QTest::newRow("blank line") << QByteArray("1\n \t\n2\n") << V{1, 0, 2};
        QTest::newRow("empty CR LF line") << QByteArray("1\r\n\r\n2\r\n") << V{1, 0, 2};
        QTest::newRow("empty first line") << QByteArray("\n5\n") << V{0, 5};
        QTest::newRow("VT FF line") << QByteArray("1\n\v\f\n2\n") << V{1, 0, 2};
        QTest::newRow("CR CR LF") << QByteArray("1\r\r\n2\n") << V{1, 2};
        QTest::newRow("blank only") << QByteArray("\n\n \n") << V{0, 0, 0};
        // The loader reads 256 KiB at a time: lines of 1 that fill that up to
        // its last two bytes, or whole.
        V ones(131072, 1);
        // Builds the expected samples: the given number of ones, then the values that follow them.
        auto then = [&ones](size_t filled, V more) {
            V all(ones.begin(), ones.begin() + static_cast<std::ptrdiff_t>(filled));
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        // "1\n" is two bytes, so 131072 lines make exactly 262144 bytes, one block. fill is one
        // line shorter and leaves the last two bytes free for the case being tested.
        QByteArray fill = QByteArray("1\n").repeated(131071), full = fill + "1\n";
        QTest::newRow("blank line starts the block") << full + "\n2\n" << then(131072, {0, 2});
        QTest::newRow("CR LF line starts the block") << full + "\r\n2\n" << then(131072, {0, 2});
        QTest::newRow("blank lines end the block") << fill + "\n\n2\n" << then(131071, {0, 0, 2});
        QTest::newRow("CR LF line ends the block") << fill + "\r\n2\n" << then(131071, {0, 2});
        // The first LF and the CR take the last two bytes of the block and the matching LF opens
        // the next, so the pair is split but must still end one line.
        QTest::newRow("CR LF line over the block end") << fill + "\n\r\n2\n" << then(131071, {0, 0, 2});
        QTest::newRow("spaces over the block end") << fill + "\n  \t\n2\n" << then(131071, {0, 0, 2});
    }

    void readsEveryLineAsOneSample()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<float>, samples);
        QTemporaryDir dir;
        std::string path = WriteFile(dir, "w.csv", bytes.toStdString());
        Console dlg;
        RunModal(dlg, [&] {
            dlg.LoadWaveformFile(path.c_str());
            QCOMPARE(LogText(dlg), kLoaded);
        });
        QVERIFY(dlg.m_pSamples);  // also for no lines
        QCOMPARE(dlg.m_nSampleCount, int32_t(samples.size()));
        QCOMPARE(dlg.Samples(), samples);
    }

    void aFileThatCannotBeReadKeepsTheEarlierWaveform()
    {
        QTemporaryDir dir;
        std::string good = WriteFile(dir, "good.csv", "1\n2\n");
        // Files that are no regular file are refused before any read: a
        // FIFO whose writer stays, or /dev/zero, would never end.
        std::string fifo = dir.filePath("pipe.csv").toStdString();
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        // Opening for both reading and writing succeeds on Linux with no reader present;
        // write-only with O_NONBLOCK would fail with ENXIO.
        int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        QVERIFY(writer >= 0);
        std::string socketPath = dir.filePath("socket.csv").toStdString();
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        QCOMPARE(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        struct Case {
            std::string path;
            QString log;
        };
        const Case cases[] = {
            {dir.filePath("gone.csv").toStdString(), kCannotOpen},
            {dir.path().toStdString(), kCannotOpen},  // a folder named as the file
            {fifo, kCannotOpen}, {"/dev/zero", kCannotOpen}, {socketPath, kCannotOpen},
            {"/proc/self/mem", kReadFailed},  // a regular file whose first byte cannot be read
        };
        Console dlg;
        RunModal(dlg, [&] {
            dlg.LoadWaveformFile(good.c_str());
            float *before = dlg.m_pSamples;
            for (const Case &c : cases) {
                dlg.LoadWaveformFile(c.path.c_str());
                QVERIFY2(LogText(dlg) == c.log, c.path.c_str());
                // /proc/self/mem opens and then fails to read, so the earlier array must outlast a
                // successful open too.
                QCOMPARE(dlg.m_pSamples, before);
                QCOMPARE(dlg.Samples(), (std::vector<float>{1, 2}));
            }
        });
        close(writer);
        close(listener);
    }

    void loadsOnWhenTheClockPeriodIsRefused()
    {
        QTemporaryDir dir;
        std::string path = WriteFile(dir, "w.csv", "9\n");
        Console dlg;
        QString prompt;
        RunModal(dlg, [&] {
            ClockBox(dlg)->setText("fast");
            AnswerMessageBox(&prompt);
            // The load reads the controls and so raises the prompt, but carries on after it is
            // answered.
            dlg.LoadWaveformFile(path.c_str());
            QCOMPARE(LogText(dlg), kLoaded);
        });
        QCOMPARE(prompt, QString("数値を入力してください。"));
        QCOMPARE(dlg.Samples(), std::vector<float>{9});
    }

    void refusesMoreLinesThanTheCountHolds()
    {
        // 2^31 empty lines: one more than a 32-bit signed count holds.
        QTemporaryDir dir;
        struct statvfs disk;
        // f_bavail counts the blocks open to ordinary users; times the fragment size it gives
        // bytes. The test asks for three times the size of its file.
        if (statvfs(dir.path().toUtf8(), &disk) != 0 || disk.f_bavail * disk.f_frsize < (6ULL << 30))
            QSKIP("needs 6 GiB of free disk for a 2 GiB file");
        std::string path = dir.filePath("huge.csv").toStdString();
        {
            std::ofstream out(path, std::ios::binary);
            // 2048 blocks of 1 MiB make 2^31 bytes, and each byte is a line end.
            std::string block(1 << 20, '\n');
            for (int i = 0; i < 2048; ++i)
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        std::string small = WriteFile(dir, "small.csv", "1\n");
        Console dlg;
        RunModal(dlg, [&] {
            // Gives the console an array first, so that the null pointer checked below shows it
            // was let go.
            dlg.LoadWaveformFile(small.c_str());
            dlg.LoadWaveformFile(path.c_str());
            QCOMPARE(LogText(dlg), kNoMemory);
        });
        QVERIFY(!dlg.m_pSamples);
        QCOMPARE(dlg.m_nSampleCount, INT32_MAX);  // not wrapped to a negative count
    }

    void reportsAnArrayThatCannotBeHad()
    {
        if (kSanitized)
            QSKIP("the sanitizers reserve more address space than the limit leaves");
        // 64 Mi empty lines want a 256 MiB array; the child gets far less room than that.
        QTemporaryDir dir;
        // 64 << 20 is 67108864 lines, at four bytes a sample.
        std::string big = WriteFile(dir, "big.csv", std::string(64 << 20, '\n'));
        std::string small = WriteFile(dir, "small.csv", "1\n2\n");
        QProcess child;
        // Lets the child's warning appear in this test's output when it fails.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            {"-child-no-memory", QString::fromStdString(small), QString::fromStdString(big)});
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which means something only after a normal exit; a crash in
        // the child is caught here.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

// In a child process: load a small file, lower the address-space limit, then
// load one whose array cannot fit. Exit status 0 if the console reports it
// and holds no array.
int LoadWithoutMemory(int argc, char **argv)
{
    QApplication app(argc, argv);
    AfxInitPlatform();
    Console dlg;
    // Starts as failure, so that the early return below counts as one.
    int result = 1;
    RunModal(dlg, [&] {
        dlg.LoadWaveformFile(argv[2]);
        if (dlg.m_nSampleCount != 2)
            return;
        long pages = 0, pageSize = sysconf(_SC_PAGESIZE);
        // The first number in statm is the size of the address space in pages.
        std::ifstream("/proc/self/statm") >> pages;
        // Leaves 96 MiB above what is mapped now: some room to read the file, but not for 256 MiB.
        // The hard limit stays unlimited so that the soft one can be raised again.
        rlimit limit = {rlim_t(pages * pageSize + (96 << 20)), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        dlg.LoadWaveformFile(argv[3]);
        // Lifted before the checks, which need memory of their own.
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_AS, &limit);
        // The count is that of the lines found, 67108864, though there is no array behind it.
        if (LogText(dlg) == kNoMemory && !dlg.m_pSamples && dlg.m_nSampleCount == (64 << 20))
            result = 0;
        else
            qWarning() << "log" << LogText(dlg) << "count" << dlg.m_nSampleCount;
    });
    return result;
}

int main(int argc, char **argv)
{
    // Handled before QTest sees the arguments, since it would not know this option.
    if (argc == 4 && std::string(argv[1]) == "-child-no-memory")
        return LoadWithoutMemory(argc, argv);
    QApplication app(argc, argv);
    TestLoadWaveform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_load_waveform.moc"
