// SPDX-License-Identifier: GPL-3.0-or-later
// The console itself on a real board: the README's first run on comedi0, the
// kernel's virtual board inside the test VM, offscreen. What was output is
// read back through the board's loopback (analog input 0 reads the last code
// written to analog output 0).
#include <QTest>

#include "board_calls.h"
#include "console.h"
#include "loopback.h"
#include "modal.h"

class TestConsoleComedi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }

    void firstRunOnTheBoard()
    {
        Console dlg;
        RunModal(dlg, [&] {
            DeviceNameBox(dlg)->selectAll();
            QTest::keyClicks(DeviceNameBox(dlg), "comedi0");
            Click(dlg, IDC_INITIALIZE);
            QCOMPARE(LogText(dlg), kInitialised);

            // -5 - +5V is on the board, -2.5 - +2.5V is not: the report says what is.
            RangeList(dlg)->setFocus();
            QTest::keyClick(RangeList(dlg), Qt::Key_Down);
            QCOMPARE(LogText(dlg), kRangeSet);
            QTest::keyClick(RangeList(dlg), Qt::Key_Down);
            QCOMPARE(LogText(dlg), kRangeSet + Report("QanSetAoRangeAll", QAN_ERR_BOARD_RANGE));
            QVERIFY(LogText(dlg).contains("このボードのレンジ: -10 - +10V, -5 - +5V"));
            QTest::keyClick(RangeList(dlg), Qt::Key_Up);
            QCOMPARE(LogText(dlg), kRangeSet);

            dlg.LoadWaveformFile(TANDREL_EXAMPLES "/sine.csv");
            QCOMPARE(LogText(dlg), kLoaded);
            QCOMPARE(dlg.Samples().size(), size_t(100));

            // A period the board cannot keep is refused at the clock.
            ClockBox(dlg)->setText("2.5");
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(LogText(dlg), kLoaded + Report("QanSetAoSamplingClock", QAN_ERR_BOARD_CLOCK));

            ClockBox(dlg)->setText("1000");
            SetRepeat(dlg, true);
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(LogText(dlg), kRunning);
            QTRY_VERIFY_WITH_TIMEOUT(RepeatCountLabel(dlg)->text().toInt() >= 3, 3000);  // 0.1 s a pass
            Click(dlg, IDC_STOP_OUTPUT);
            QCOMPARE(LogText(dlg), kStopped);
            long held = Loopback().Code();
            QTest::qWait(50);
            QCOMPARE(Loopback().Code(), held);

            SetRepeat(dlg, false);
            Click(dlg, IDC_START_OUTPUT);
            QCOMPARE(LogText(dlg), kRunning);
            QTRY_COMPARE_WITH_TIMEOUT(LogText(dlg), kEnded, 3000);
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("1"));
            QCOMPARE(Loopback().Code(), ExpectedCode(dlg.Samples().back(), -5, 5));

            Click(dlg, IDC_EXIT);
        });
        QCOMPARE(Loopback().Code(), ExpectedCode(0, -10, 10));  // released: back at the default range's zero
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestConsoleComedi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_console_comedi.moc"
