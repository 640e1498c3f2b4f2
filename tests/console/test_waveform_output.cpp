// SPDX-License-Identifier: GPL-3.0-or-later
// Start, stop and the board's notifications, end to end on the real console
// and the simulated board: on its hand-driven clock where counts matter, in
// real time where the output itself is checked.
#include <QProcess>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "board_calls.h"
#include "console.h"
#include "files.h"
#include "post_message.h"
#include "proc_status.h"
#include "sanitizers.h"

namespace {

// Tests open the board, load samples and click start, which sends the calls in kStartCalls; the
// board then reports passes, the end and errors by messages to the console. Those arrive through
// the event loop, so the label and log are mostly awaited with QTRY_COMPARE after the clock has
// been moved. On the hand-driven clock three samples at 10 us make a pass of 30 us, the unit most
// steps are counted in. Start reads the controls into the console's fields, while stop and the
// notifications only write the fields back. Esc during output is tested in a child process, as the
// way the process ends is part of the result.
const QString kEmpty = "出力データが空です。\r\n";
const QString kClockError = "サンプリングクロックエラーが発生しました\r\n";
const QString kDaError = "DA変換エラーが発生しました\r\n";

// Initialises the board and loads the samples, with the clock period given.
void Prepare(Console &dlg, const QTemporaryDir &dir, const std::string &samples, const char *clock = "10")
{
    Click(dlg, IDC_INITIALIZE);
    dlg.LoadWaveformFile(WriteFile(dir, "wave.csv", samples).c_str());
    // Set last, after the load has read the controls, so the new period stays only in the box
    // until a start reads it. aStartWithARefusedClockGoesOnWithTheOldPeriod depends on this.
    ClockBox(dlg)->setText(clock);
}

// The arrangement most of these tests start from: inside the running
// console, on the board's hand-driven clock, the board initialised and the
// samples 1, 2, 3 loaded at a 10 us clock period, repeat ticked if asked.
void WithThreeSamples(bool repeat, const std::function<void(Console &)> &body)
{
    QTemporaryDir dir;
    Console dlg;
    RunModal(dlg, [&] {
        // From here on time passes only through QanSimAdvanceClock, so the number of passes does
        // not depend on the speed of the machine.
        QanSimUseManualClock(1);
        Prepare(dlg, dir, "1\n2\n3\n");
        SetRepeat(dlg, repeat);
        body(dlg);
    });
}

// The order a start must keep. The %1 is filled in by StartCalls: 0 when repeat is ticked, 1 for a
// single pass. "data" appears where the sample pointer is passed, as its address changes from run
// to run.
const QStringList kStartCalls = {"QanResetAoMemory(1)", "QanSetAoRepeatTimes(1, %1)", "QanSetAoSamplingClock(1, 10)",
    "QanSetAoSamplingDataEx(1, 3, data)", "QanEnableAo(1, 0)", "QanStartAo(1)"};

QStringList StartCalls(int repeatTimes)
{
    // Works on a copy, since the shared list must keep its placeholder for the next caller.
    QStringList calls = kStartCalls;
    calls[1] = calls[1].arg(repeatTimes);
    return calls;
}

}  // namespace

class TestWaveformOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }
    void init() { QanSimReset(); }
    // Several tests end with repeated output still running, so the board is reset after each one
    // as well as before.
    void cleanup() { QanSimReset(); }

    void startWithNoWaveformCallsNothing()
    {
        Console dlg;
        RunModal(dlg, [&] {
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(LogText(dlg), kEmpty);
            // The second try has a board open, so the refusal now comes from the missing samples
            // alone.
            Click(dlg, IDC_INITIALIZE);
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(LogText(dlg), kEmpty);
        });
        QCOMPARE(BoardCalls(), QStringList());
    }

    void onePassOutputsTheFileAsTheConverterRendersIt()
    {
        QTemporaryDir dir;
        std::string capture = dir.filePath("capture.txt").toStdString();
        qputenv("QANDEX_CAPTURE", capture.c_str());
        WriteFile(dir, "ramp.csv", "-6\n-2.5\n0\n0.1\n2.5\n4.99\n6\n");  // clamped at both ends of +-5 V
        Console dlg;
        QStringList calls;
        RunModal(dlg, [&] {
            Click(dlg, IDC_INITIALIZE);
            RangeList(dlg)->setFocus();
            // One step down from the first row selects the range that the expected values below
            // are worked out for.
            QTest::keyClick(RangeList(dlg), Qt::Key_Down);  // -5 - +5V
            ChooseFile(dir.filePath("ramp.csv"));
            Click(dlg, IDC_LOAD_WAVEFORM);
            ClockBox(dlg)->setText("500");
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            // Taken at once, before the event loop runs again: each pass notification makes the
            // console ask the library for its count, which would add calls.
            calls = BoardCalls();
            QCOMPARE(LogText(dlg), kRunning);
            QTRY_COMPARE_WITH_TIMEOUT(LogText(dlg), kEnded, 30000);  // real time: room for a loaded machine
        });
        // Cleared so that later tests do not write captures as well.
        qunsetenv("QANDEX_CAPTURE");
        // The capture may still be being written when the end message is shown, so the file is
        // read only after this.
        QVERIFY(QanSimWaitForCaptures(10000));
        QCOMPARE(calls,
            (QStringList{"QanResetAoMemory(1)", "QanSetAoRepeatTimes(1, 1)", "QanSetAoSamplingClock(1, 500)",
                "QanSetAoSamplingDataEx(1, 7, data)", "QanEnableAo(1, 0)", "QanStartAo(1)"}));
        const double file[] = {-6, -2.5, 0, 0.1, 2.5, 4.99, 6};
        std::ifstream in(capture);
        std::string line;
        int k = 0;
        for (; std::getline(in, line); ++k) {
            double value = std::atof(line.c_str());
            double lsb = 10.0 / 65536;
            // Rounds to the nearest of 65536 steps and clamps at both ends. For 0.1, 5.1 / (10 /
            // 65536) is 33423.36, so step 33423 gives about 0.099945. The 6 is held at step 65535,
            // one step below 5 V, and the -6 at step 0, which is -5 V. The cast to float matches
            // how the console stores samples.
            double expected = std::clamp(std::nearbyint((float(file[k]) + 5) / lsb), 0.0, 65535.0) * lsb - 5;
            QVERIFY2(std::fabs(value - expected) < 1e-12,
                qPrintable(
                    QString("sample %1 came out as %2, not %3").arg(k).arg(line.c_str()).arg(expected, 0, 'g', 17)));
        }
        QCOMPARE(k, 7);
    }

    void repeatedOutputShowsEachPass()
    {
        WithThreeSamples(true, [&](Console &dlg) {
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(BoardCalls(), StartCalls(0));
            for (int pass = 1; pass <= 12; ++pass) {
                QanSimAdvanceClock(30);
                // Waits for each pass before the next begins. The label shows the library's
                // current count, so passes run together could skip numbers.
                QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString::number(pass));
            }
            QCOMPARE(LogText(dlg), kRunning);
            Click(dlg, IDC_STOP_OUTPUT);
            QCOMPARE(LogText(dlg), kStopped);
            // Time for ten more passes, and then a moment for messages to be handled: a stopped
            // board must add nothing to the 12.
            QanSimAdvanceClock(300);
            QTest::qWait(20);
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("12"));

            // The next run shows the last count until its own first pass.
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(LogText(dlg), kRunning);
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("12"));
            QanSimAdvanceClock(30);
            // The count begins again with each start; it does not go on from 12.
            QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString("1"));
        });
    }

    void onePassEndsWithTheEndMessage()
    {
        WithThreeSamples(false, [&](Console &dlg) {
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(BoardCalls(), StartCalls(1));
            QanSimAdvanceClock(30);
            QTRY_COMPARE(LogText(dlg), kEnded);
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("1"));
        });
    }

    void aStartWhileRunningRunsTheWholeSequenceAgain()
    {
        WithThreeSamples(true, [&](Console &dlg) {
            Click(dlg, IDC_START_OUTPUT);
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            // The console does not check for itself whether output is running. The library refuses
            // the first call as busy, and the start ends there with its report added to the log.
            QCOMPARE(BoardCallsButErrorTexts(), QStringList{"QanResetAoMemory(1)"});
            QCOMPARE(LogText(dlg), kRunning + Report("QanResetAoMemory", QAN_ERR_BUSY));
        });
    }

    void stopWithNothingRunning()
    {
        Console dlg;
        RunModal(dlg, [&] {
            LogBox(dlg)->setPlainText("typed");  // dropped: stop does not read the controls
            Click(dlg, IDC_STOP_OUTPUT);         // before any set-up: the library refuses the id
            QCOMPARE(LogText(dlg), Report("QanStopAo", QAN_ERR_DEVICE_ID));
            Click(dlg, IDC_INITIALIZE);
            QanSimClearCalls();
            Click(dlg, IDC_STOP_OUTPUT);
            QCOMPARE(BoardCalls(), QStringList{"QanStopAo(1)"});
            QCOMPARE(LogText(dlg), kStopped);
        });
    }

    void aFailingStartCallEndsTheStart_data()
    {
        QTest::addColumn<int>("step");
        // Step 4, QanEnableAo, is left out because its failure does not end the start; the next
        // test covers it.
        for (int step : {0, 1, 2, 3, 5})
            QTest::newRow(qPrintable(kStartCalls[step].section('(', 0, 0))) << step;
    }

    void aFailingStartCallEndsTheStart()
    {
        QFETCH(int, step);
        QByteArray function = kStartCalls[step].section('(', 0, 0).toUtf8();
        WithThreeSamples(false, [&](Console &dlg) {
            LogBox(dlg)->setPlainText("typed");
            QanSimFailNext(function, -(step + 1));
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(BoardCallsButErrorTexts(), StartCalls(1).mid(0, step + 1));
            // The typed text is kept, because start reads the log box before it adds the report.
            QCOMPARE(LogText(dlg), "typed" + Report(function, -(step + 1)));
        });
    }

    void aFailingEnableGoesUnnoticed()
    {
        WithThreeSamples(false, [&](Console &dlg) {
            QanSimFailNext("QanEnableAo", 99);
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            // The start goes on, and the board, having no channel enabled, refuses it.
            QCOMPARE(BoardCallsButErrorTexts(), StartCalls(1));
            QCOMPARE(LogText(dlg), kLoaded + Report("QanStartAo", QAN_ERR_NO_CHANNEL));
        });
    }

    void aFailingRepeatCountKeepsTheLabel()
    {
        WithThreeSamples(true, [&](Console &dlg) {
            Click(dlg, IDC_START_OUTPUT);
            QanSimAdvanceClock(30);
            QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString("1"));
            // Armed after the first pass has been shown, as that pass would otherwise use up the
            // failure.
            QanSimFailNext("QanGetAoRepeatCount", -3);
            QanSimAdvanceClock(30);
            QTRY_COMPARE(LogText(dlg), kRunning + Report("QanGetAoRepeatCount", -3));
            // Two passes are done by now, but without a count from the library the label is left
            // alone.
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("1"));
        });
    }

    void aZeroSampleWaveformIsTheBoardsToRefuse()
    {
        QTemporaryDir dir;
        Console dlg;
        RunModal(dlg, [&] {
            Prepare(dlg, dir, "");
            // An empty file still gives an array, so the console's own check for missing data lets
            // the start through.
            QVERIFY(dlg.m_pSamples);
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            // The first three calls succeed, and the count of 0 is refused with the data, so this
            // is the last call made.
            QCOMPARE(BoardCallsButErrorTexts().last(), QString("QanSetAoSamplingDataEx(1, 0, data)"));
            QCOMPARE(LogText(dlg), kLoaded + Report("QanSetAoSamplingDataEx", QAN_ERR_SAMPLE_COUNT));
        });
    }

    void clockAndConversionErrorsAreShownAndOutputGoesOn()
    {
        WithThreeSamples(true, [&](Console &dlg) {
            Click(dlg, IDC_START_OUTPUT);
            QanSimRaiseClockError(dlg.m_nDeviceId);
            QTRY_COMPARE(LogText(dlg), kClockError);
            QanSimRaiseDaError(dlg.m_nDeviceId);
            QTRY_COMPARE(LogText(dlg), kDaError);
            // Two passes of 30 us after both errors; the label reaching 2 shows that output was
            // not stopped.
            QanSimAdvanceClock(60);
            QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString("2"));
        });
    }

    void aNanSampleRaisesAConversionError()
    {
        QTemporaryDir dir;
        Console dlg;
        RunModal(dlg, [&] {
            QanSimUseManualClock(1);
            Click(dlg, IDC_INITIALIZE);
            ClockBox(dlg)->setText("10");
            dlg.LoadWaveformFile(WriteFile(dir, "w.csv", "1\n").c_str());
            dlg.m_pSamples[0] = NAN;  // no line of a file gives one; a fault of the data path would
            Click(dlg, IDC_START_OUTPUT);
            // The clock is never advanced here, so the error comes with the start itself.
            QTRY_COMPARE(LogText(dlg), kDaError);
        });
    }

    void loadingDuringOutputChangesOnlyTheNextStart()
    {
        QTemporaryDir dir;
        Console dlg;
        RunModal(dlg, [&] {
            QanSimUseManualClock(1);
            Prepare(dlg, dir, "1\n1\n1\n");
            SetRepeat(dlg, true);
            Click(dlg, IDC_START_OUTPUT);
            dlg.LoadWaveformFile(WriteFile(dir, "other.csv", "-2\n").c_str());  // frees the array the board was given
            QCOMPARE(LogText(dlg), kLoaded);
            double value = 0;
            // 25 us falls in the third 10 us sample of the first pass, so the board must still be
            // putting out the old 1 and not the new -2.
            QanSimAdvanceClock(25);
            QanSimOutputValue(dlg.m_nDeviceId, &value);
            // std::remainder gives the signed distance to the nearest multiple of the step, so
            // subtracting it rounds to a step. With 20 / 65536, 1 is 3276.8 steps and comes out as
            // step 3277, about 1.000061; by the same rule -2 comes out as about -2.000122.
            QCOMPARE(value, 1.0 - std::remainder(1.0, 20.0 / 65536));
            Click(dlg, IDC_STOP_OUTPUT);
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            // The new file has a single sample, so a count of 1 shows that this start took the new
            // array.
            QVERIFY(BoardCalls().contains("QanSetAoSamplingDataEx(1, 1, data)"));
            QanSimAdvanceClock(10);
            QanSimOutputValue(dlg.m_nDeviceId, &value);
            QCOMPARE(value, -2.0 - std::remainder(-2.0, 20.0 / 65536));
        });
    }

    void aFailedOpenKeepsTheWaveformForTheNextStart()
    {
        QTemporaryDir dir;
        Console dlg;
        RunModal(dlg, [&] {
            Prepare(dlg, dir, "1\n2\n3\n");
            dlg.LoadWaveformFile(dir.filePath("gone.csv").toUtf8().constData());
            QanSimClearCalls();
            Click(dlg, IDC_START_OUTPUT);
            // The list holds a count of 3, so the samples loaded first are the ones sent.
            QCOMPARE(BoardCalls(), StartCalls(1));
        });
    }

    void notificationsAreHandledInsideNestedLoops()
    {
        QString labelInChooser, labelInPrompt;
        WithThreeSamples(true, [&](Console &dlg) {
            Click(dlg, IDC_START_OUTPUT);

            WhenModal<QFileDialog>([&](QFileDialog *chooser) {
                // Output goes on while the chooser is open, and its message has to be handled by
                // the chooser's loop, as the console's own is blocked in the click below.
                QanSimAdvanceClock(30);
                QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString("1"));
                labelInChooser = RepeatCountLabel(dlg)->text();
                // Without this the click that opened the chooser would never return.
                QTest::keyClick(chooser, Qt::Key_Escape);
            });
            Click(dlg, IDC_LOAD_WAVEFORM);

            ClockBox(dlg)->setText("not a number");
            WhenModal<QMessageBox>([&](QMessageBox *prompt) {
                QanSimAdvanceClock(30);
                // The prompt belongs to a second start, clicked while the first output is still
                // running; the count therefore goes on from 1 to 2.
                QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString("2"));
                labelInPrompt = RepeatCountLabel(dlg)->text();
                QTest::keyClick(prompt, Qt::Key_Return);
            });
            Click(dlg, IDC_START_OUTPUT);  // the prompt comes from its transfer
        });
        QCOMPARE(labelInChooser, QString("1"));
        QCOMPARE(labelInPrompt, QString("2"));
    }

    void aStartWithARefusedClockGoesOnWithTheOldPeriod()
    {
        QTemporaryDir dir;
        Console dlg;
        QString prompt;
        RunModal(dlg, [&] {
            Prepare(dlg, dir, "1\n2\n3\n", "250");
            Click(dlg, IDC_STOP_OUTPUT);  // no transfer: the field still holds 1000
            ClockBox(dlg)->setText("250x");
            QanSimClearCalls();
            AnswerMessageBox(&prompt);
            Click(dlg, IDC_START_OUTPUT);
            // "250x" is refused as a whole and not read as 250, so the start uses the field's
            // earlier value.
            QVERIFY(BoardCalls().contains("QanSetAoSamplingClock(1, 1000)"));
        });
        QVERIFY(!prompt.isEmpty());
    }

    void messagesCarryNothingThatMatters()
    {
        WithThreeSamples(true, [&](Console &dlg) {
            Click(dlg, IDC_START_OUTPUT);
            // Three passes of 30 us, which is the count the label must show whatever the message
            // below carries.
            QanSimAdvanceClock(90);
            HWND hwnd = dlg.GetSafeHwnd();
            PostMessage(hwnd, AOM_REPEAT_COUNT, 0xDEAD, -1);
            QTRY_COMPARE(RepeatCountLabel(dlg)->text(), QString("3"));  // the library's count, not the message's
            // A handled message returns 1 and one passed to the base returns 0, which is how the
            // checks below tell them apart.
            QCOMPARE(dlg.SendMessage(AOM_OUTPUT_END, 77, 88), LRESULT(1));
            // The end line is written on the message alone: the board itself is still repeating.
            QCOMPARE(LogText(dlg), kEnded);
            QCOMPARE(dlg.SendMessage(AOM_CLOCK_ERROR, 0, 0), LRESULT(1));
            QCOMPARE(dlg.SendMessage(AOM_DA_ERROR, ~WPARAM(0), 5), LRESULT(1));
            QCOMPARE(LogText(dlg), kDaError);
            QCOMPARE(dlg.SendMessage(AOM_REPEAT_COUNT, 1, 1), LRESULT(1));

            // 0x1024 and the rest go to the base: nothing changes.
            QCOMPARE(dlg.SendMessage(AOM_OUTPUT_START, 0, 0), LRESULT(0));
            QCOMPARE(dlg.SendMessage(0x1021, 0, 0), LRESULT(0));
            QCOMPARE(dlg.SendMessage(0x1027, 0, 0), LRESULT(0));
            QCOMPARE(LogText(dlg), kDaError);
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("3"));
        });
    }

    void stopAndNotificationsWriteTheFieldsBack()
    {
        WithThreeSamples(false, [&](Console &dlg) {
            Click(dlg, IDC_START_OUTPUT);  // transfers: the clock period field is 10
            // Both texts are typed after the start has read the controls, so the fields do not
            // know them, and the end notification puts the field values back over them.
            DeviceNameBox(dlg)->setText("typed");
            ClockBox(dlg)->setText("typed");
            QanSimAdvanceClock(30);
            QTRY_COMPARE(LogText(dlg), kEnded);
            QCOMPARE(DeviceNameBox(dlg)->text(), QString("QAN000"));
            QCOMPARE(ClockBox(dlg)->text(), QString("10"));
            LogBox(dlg)->setPlainText("typed");
            Click(dlg, IDC_STOP_OUTPUT);
            QCOMPARE(LogText(dlg), kStopped);
        });
    }

    void aFloodLeavesTheConsoleAnswering()
    {
        QTemporaryDir dir;
        Console dlg;
        long rssEarly = 0, rssLate = 0;
        int clicks = 0;
        QString countEarly, countLate;
        RunModal(dlg, [&] {
            Prepare(dlg, dir, "0\n", "1");  // one sample at the fastest clock
            SetRepeat(dlg, true);
            Click(dlg, IDC_START_OUTPUT);
            // Connected after repeat was first ticked, so that only the 40 clicks of the loop are
            // counted.
            QObject::connect(RepeatBox(dlg), &QCheckBox::toggled, [&] { ++clicks; });
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 40; ++i) {
                // The box starts ticked, so the first step unticks it and each later one flips it.
                // The running output keeps the repeat setting it was started with.
                SetRepeat(dlg, i % 2 == 0 ? false : true);  // a click the console must take in turn
                QTest::qWait(50);
                // The first reading waits about half a second, so that memory taken while the run
                // gets going is not counted as growth.
                if (i == 10) {
                    rssEarly = ProcStatusKiB("VmRSS:");
                    countEarly = RepeatCountLabel(dlg)->text();
                }
            }
            rssLate = ProcStatusKiB("VmRSS:");
            countLate = RepeatCountLabel(dlg)->text();
            // The 40 waits of 50 ms come to about 2 s, so 20 s leaves room for a slow machine but
            // catches a console swamped by messages.
            QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(20));
            Click(dlg, IDC_STOP_OUTPUT);
            QCOMPARE(LogText(dlg), kStopped);
        });
        QCOMPARE(clicks, 40);
        QVERIFY(countLate.toLongLong() > countEarly.toLongLong());
        if (kSanitized)
            return;  // freed memory waits in the sanitizer's quarantine
        // Allows 4 MiB of growth between the two readings; messages piling up unhandled would show
        // here.
        QVERIFY2(rssLate - rssEarly < 4 * 1024L, qPrintable(QString("%1 KiB -> %2 KiB").arg(rssEarly).arg(rssLate)));
    }

    void escWhileRunningFastEndsTheProcessCleanly()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        auto start = std::chrono::steady_clock::now();
        // Starts this same program, and main turns to EscWhileRunning on seeing the option.
        child.start(QCoreApplication::applicationFilePath(), {"-child-esc"});
        QVERIFY(child.waitForFinished(60000));
        auto took = std::chrono::steady_clock::now() - start;
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // A shorter limit than the wait above, so a process that ends but is slow to do so fails
        // too.
        QVERIFY(took < std::chrono::seconds(30));
    }
};

// In a child: repeated output of one sample at 1 us, then Esc, then the
// process ends as the application would, without stopping the board first.
int EscWhileRunning(int argc, char **argv)
{
    QApplication app(argc, argv);
    AfxInitPlatform();
    QTemporaryDir dir;
    Console dlg;
    INT_PTR result = RunModal(dlg, [&] {
        Prepare(dlg, dir, "0.5\n", "1");
        SetRepeat(dlg, true);
        Click(dlg, IDC_START_OUTPUT);
        // Gives the output time to run and send notifications, so that Esc arrives among them.
        QTest::qWait(300);
        QTest::keyClick(DeviceNameBox(dlg), Qt::Key_Escape);
    });
    // Esc must close the console as a cancel. The locals are then destroyed in reverse order, the
    // console before the application, with the output never stopped.
    return result == IDCANCEL ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "-child-esc")
        return EscWhileRunning(argc, argv);
    QApplication app(argc, argv);
    TestWaveformOutput test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_waveform_output.moc"
