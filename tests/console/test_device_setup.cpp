// SPDX-License-Identifier: GPL-3.0-or-later
// Initialise, output range, exit and the error report, on the real console
// against the simulated board: which calls are made, in which order, and
// what the status log reads after them.
#include <QAbstractItemView>

#include "board_calls.h"
#include "console.h"
#include "modal.h"
#include "output_ranges.h"

namespace {

// Tests drive a real CTandrelDlg: each body passed to RunModal, directly or through WithBoardOpen,
// runs while the console is open, clicks and types, then compares the recorded library calls and
// the log text. The simulator is reset before each test, and QanSimClearCalls inside a body
// separates the set-up calls from the ones being checked. This list is the expected set-up
// sequence, compared whole for a success and cut after the failing step for a failure. A failed
// QCOMPARE in a body returns from that lambda only, so statements after RunModal still run.
const QStringList kSetUpCalls = {
    "QanInit(QAN000)",
    "QanResetProcess(1)",
    "QanResetDevice(1)",
    "QanSetAoChannels(1, 1)",
    "QanSetAoMemoryType(1, 1)",
    "QanSetAoEventSamplingTimes(1, 1)",
    "QanSetAoEvent(1, window, 0x600a0)",
};

// Runs body inside the console once the initialise button has opened the
// board; returns how the console closed.
INT_PTR WithBoardOpen(const std::function<void(CTandrelDlg &)> &body)
{
    // The console is local and gone when this returns, so a test that reads its members after the
    // close, such as m_strLog, has to make its own.
    CTandrelDlg dlg;
    return RunModal(dlg, [&] {
        Click(dlg, IDC_INITIALIZE);
        body(dlg);
    });
}

// Types into the log box as an operator would, after what it holds.
void TypeIntoLog(CTandrelDlg &dlg, const QString &text)
{
    LogBox(dlg)->setFocus();
    // Keys go in at the cursor, so without this move the text could land in front of or inside
    // what the log holds.
    LogBox(dlg)->moveCursor(QTextCursor::End);
    QTest::keyClicks(LogBox(dlg), text);
}

}  // namespace

class TestDeviceSetup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }
    void init() { QanSimReset(); }

    void setUpMakesTheSevenCallsInOrder()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            QCOMPARE(BoardCalls(), QStringList());  // opening calls nothing
            // This text must be gone afterwards: a successful set-up replaces the log, while a
            // failed one appends to it.
            TypeIntoLog(dlg, "old text");
            Click(dlg, IDC_INITIALIZE);
            QCOMPARE(BoardCalls(), kSetUpCalls);
            QCOMPARE(LogText(dlg), kInitialised);
            QCOMPARE(dlg.m_nDeviceId, uint16_t(1));
        });
    }

    void setUpSendsTheNameAsTyped()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            DeviceNameBox(dlg)->selectAll();
            QTest::keyClicks(DeviceNameBox(dlg), " QAN000 ");
            Click(dlg, IDC_INITIALIZE);
            // The blanks reach the library untrimmed, and QanInit stands alone because its refusal
            // ends the set-up. The helper leaves out the error text request that the report makes.
            QCOMPARE(BoardCallsButErrorTexts(), QStringList{"QanInit( QAN000 )"});
            QCOMPARE(LogText(dlg), Report("QanInit", QAN_ERR_DEVICE_NAME));  // the library's own refusal
        });
    }

    void setUpStopsAtTheFailingCall_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("status");
        // One row per set-up call, with a status that varies by step: step 0 gives -1, step 1
        // QAN_ERR_BUSY, step 2 77002, step 3 -4, and so on to -7 for step 6.
        for (int step = 0; step < kSetUpCalls.size(); ++step) {
            QString function = kSetUpCalls[step].section('(', 0, 0);
            // Known codes, unknown ones and negative ones alike.
            int status = step % 3 == 0 ? -(step + 1) : step % 3 == 1 ? QAN_ERR_BUSY : 77000 + step;
            QTest::newRow(qPrintable(function)) << step << status;
        }
    }

    void setUpStopsAtTheFailingCall()
    {
        QFETCH(int, step);
        QFETCH(int, status);
        QByteArray function = kSetUpCalls[step].section('(', 0, 0).toUtf8();
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            TypeIntoLog(dlg, "typed");
            // Has to be armed before the click, since the whole set-up runs inside it.
            QanSimFailNext(function, status);
            Click(dlg, IDC_INITIALIZE);
            // The failing call itself is part of the list, hence step + 1: for step 2 the first
            // three calls are expected, then QanGetErrorString(77002) and nothing more.
            QStringList expected = kSetUpCalls.mid(0, step + 1);
            expected << QString("QanGetErrorString(%1)").arg(status);
            QCOMPARE(BoardCalls(), expected);
            QCOMPARE(LogText(dlg), "typed" + Report(function, status));
        });
    }

    void failedSetUpsPileUpUntilOneSucceeds()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            DeviceNameBox(dlg)->setText("QAN999");
            Click(dlg, IDC_INITIALIZE);
            Click(dlg, IDC_INITIALIZE);
            QString twice = Report("QanInit", QAN_ERR_DEVICE_NAME).repeated(2);
            QCOMPARE(LogText(dlg), twice);
            // A report is three lines, each ended by CR LF, so two of them hold 2 x 3 = 6 line
            // ends.
            QCOMPARE(twice.count("\r\n"), 6);
            QCOMPARE(dlg.m_nDeviceId, CTandrelDlg::kNoDevice);

            DeviceNameBox(dlg)->setText("QAN000");
            Click(dlg, IDC_INITIALIZE);
            QCOMPARE(LogText(dlg), kInitialised);
        });
    }

    void setUpRunsAgainWithoutExit()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            Click(dlg, IDC_INITIALIZE);
            Click(dlg, IDC_INITIALIZE);
            // The second click repeats all seven calls, with no QanExit in between.
            QCOMPARE(BoardCalls(), kSetUpCalls + kSetUpCalls);
            QCOMPARE(LogText(dlg), kInitialised);
        });
    }

    void theReportHoldsATextEvenWhenTheLibraryWritesNone()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            // The two failures hit different calls: this one makes the set-up fail, the next one
            // strikes while the report on it is being put together.
            QanSimFailNext("QanResetDevice", 5);
            QanSimFailNext("QanGetErrorString", 1);  // returns without writing
            Click(dlg, IDC_INITIALIZE);
            QCOMPARE(LogText(dlg),
                QString("関数\"QanResetDevice\"でエラーが発生しました。\r\nエラーコード:5\r\nエラー内容:\r\n"));
        });
    }

    void everyRangeRowSendsItsCode_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("code");
        // The codes are not the row numbers: rows 0 to 14 send 0 to 14, row 15 jumps to 50, row 28
        // to 100 and row 30 to 150. A row added to kOutputRanges without a code here would expect
        // 0, since C++ zeroes the array elements left out.
        const int codes[kOutputRangeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 50, 51, 52, 53, 54, 55,
            56, 57, 58, 59, 60, 61, 62, 100, 101, 150};
        for (int row = 0; row < kOutputRangeCount; ++row)
            QTest::newRow(kOutputRanges[row].label) << row << codes[row];
    }

    // The operator steps onto the row with a key: Down from the row above,
    // Home from the last row for the first; each step sends its range.
    void everyRangeRowSendsItsCode()
    {
        QFETCH(int, row);
        QFETCH(int, code);
        WithBoardOpen([&](CTandrelDlg &dlg) {
            QVERIFY(!BoardCalls().join(' ').contains("QanSetAoRangeAll"));  // set-up sends none
            QanSimClearCalls();
            // The start row must differ from the target, so that the key makes a real change of
            // selection.
            dlg.m_cmbRange.SetCurSel(row == 0 ? kOutputRangeCount - 1 : row - 1);  // the program's own: sends nothing
            RangeList(dlg)->setFocus();
            QTest::keyClick(RangeList(dlg), row == 0 ? Qt::Key_Home : Qt::Key_Down);
            QCOMPARE(LogText(dlg), kRangeSet);
            QCOMPARE(BoardCalls(), QStringList{QString("QanSetAoRangeAll(1, %1)").arg(code)});
        });
    }

    void aRangePickedWithTheMouseGoesToTheBoard()
    {
        WithBoardOpen([&](CTandrelDlg &dlg) {
            QanSimClearCalls();
            QComboBox *list = RangeList(dlg);
            QTest::mouseClick(list, Qt::LeftButton);
            QAbstractItemView *view = list->view();
            QTRY_VERIFY(view->isVisible());
            QTest::qWait(QApplication::doubleClickInterval() + 50);  // the popup ignores a release that comes too soon
            // Row 29 is the one whose code is 101. It may lie below the visible part of the popup,
            // so it is scrolled into view before its rectangle is asked for.
            QModelIndex row = view->model()->index(29, 0);
            view->scrollTo(row);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
            QTRY_COMPARE(BoardCalls(), QStringList{"QanSetAoRangeAll(1, 101)"});
            QCOMPARE(LogText(dlg), kRangeSet);
            QCOMPARE(dlg.m_cmbRange.GetCurSel(), 29);
        });
    }

    void aRefusedRangeIsReportedAfterTheLog()
    {
        WithBoardOpen([&](CTandrelDlg &dlg) {
            TypeIntoLog(dlg, "note");
            QanSimFailNext("QanSetAoRangeAll", -200);
            QTest::keyClick(RangeList(dlg), Qt::Key_Down);
            QCOMPARE(LogText(dlg), kInitialised + "note" + Report("QanSetAoRangeAll", -200));
        });
    }

    void aRangeBeforeSetUpGetsTheLibrarysRefusal()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            RangeList(dlg)->setFocus();
            QTest::keyClick(RangeList(dlg), Qt::Key_End);
            // The call goes out even with no board open, carrying the unset id 65535. End selects
            // the last row, whose code is 150.
            QCOMPARE(BoardCallsButErrorTexts(), QStringList{"QanSetAoRangeAll(65535, 150)"});
            QCOMPARE(LogText(dlg), Report("QanSetAoRangeAll", QAN_ERR_DEVICE_ID));
        });
    }

    void exitReleasesTheBoardAndCloses_data()
    {
        QTest::addColumn<bool>("setUp");
        QTest::newRow("after set-up") << true;
        QTest::newRow("before any set-up") << false;
    }

    void exitReleasesTheBoardAndCloses()
    {
        QFETCH(bool, setUp);
        CTandrelDlg dlg;
        QString logBefore;
        INT_PTR result = RunModal(dlg, [&] {
            if (setUp)
                Click(dlg, IDC_INITIALIZE);
            logBefore = LogText(dlg);
            QanSimClearCalls();
            Click(dlg, IDC_EXIT);
        });
        QCOMPARE(result, INT_PTR(IDOK));
        QCOMPARE(BoardCalls(), QStringList{setUp ? "QanExit(1)" : "QanExit(65535)"});
        // Exit reads the log box into m_strLog, held as UTF-8, and adds no line of its own.
        QCOMPARE(dlg.m_strLog, logBefore.toUtf8().constData());
        // Asks the library directly. In the row without set-up, id 1 was never opened, so the same
        // refusal is expected.
        QCOMPARE(QanResetDevice(1), QAN_ERR_DEVICE_ID);  // released
    }

    void exitWithARefusedClockPeriodReleasesButStaysOpen()
    {
        QStringList callsAtThePrompt;
        QString prompt;
        bool open = false;
        WithBoardOpen([&](CTandrelDlg &dlg) {
            QanSimClearCalls();
            ClockBox(dlg)->setText("1000abc");
            // Armed before the click, because Click does not return until the prompt is answered.
            // The calls noted here show that QanExit comes before the clock period is checked.
            WhenModal<QMessageBox>([&](QMessageBox *box) {
                callsAtThePrompt = BoardCalls();
                prompt = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            Click(dlg, IDC_EXIT);
            open = dlg.Widget()->isVisible();
            AnswerMessageBox(nullptr);
            // A second try releases again and is refused again, which gives the second QanExit(1)
            // in the list below.
            Click(dlg, IDC_EXIT);
            QVERIFY(dlg.Widget()->isVisible());
        });
        QCOMPARE(callsAtThePrompt, QStringList{"QanExit(1)"});
        QCOMPARE(prompt, QString("数値を入力してください。"));
        QVERIFY(open);
        QCOMPARE(BoardCalls(), (QStringList{"QanExit(1)", "QanExit(1)"}));
    }

    void closingOtherwiseLeavesTheBoardOpen_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Esc") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Enter") << 2;
    }

    void closingOtherwiseLeavesTheBoardOpen()
    {
        QFETCH(int, how);
        WithBoardOpen([&](CTandrelDlg &dlg) {
            QanSimClearCalls();
            DeviceNameBox(dlg)->setFocus();
            if (how == 0)
                QTest::keyClick(DeviceNameBox(dlg), Qt::Key_Escape);
            else if (how == 1)
                dlg.Widget()->close();
            else
                QTest::keyClick(DeviceNameBox(dlg), Qt::Key_Return);
        });
        // The console has been destroyed by now, so this covers its destructor as well as the way
        // it was closed.
        QCOMPARE(BoardCalls(), QStringList());
        QCOMPARE(QanResetDevice(1), QAN_SUCCESS);  // still open
    }
};

QTEST_MAIN(TestDeviceSetup)
#include "test_device_setup.moc"
