// SPDX-License-Identifier: GPL-3.0-or-later
// The operator console: opening state, layout, data exchange, closing paths
// and the minimised icon, driven through the real dialog.
#include <QFontDatabase>
#include <QPainter>

#include "console.h"
#include "dialog_window.h"
#include "modal.h"

// Drives the real dialog through its Qt widgets and checks what it shows, what its fields hold and
// how it closes. Each test builds its own CTandrelDlg and hands RunModal a lambda that works on
// the open dialog; tests of the closing path compare what RunModal returns with IDOK or IDCANCEL.
// Values pass between controls and fields through UpdateData, TRUE reading the controls and FALSE
// writing them. Results needed after the dialog has ended are kept in locals that the lambda
// captures by reference.
class TestConsole : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the platform is set up before the first
    // dialog is constructed.
    void initTestCase() { AfxInitPlatform(); }

    void opensWithItsDefaults()
    {
        CTandrelDlg dlg;
        // Checked before the dialog opens, so the null must come from construction and not from
        // the dialog's initialisation.
        QVERIFY(dlg.m_pSamples == nullptr);
        RunModal(dlg, [&] {
            QWidget *w = dlg.Widget();
            QCOMPARE(w->windowTitle(), QString("波形データファイルの読み込みと出力"));
            QCOMPARE(DeviceNameBox(dlg)->text(), QString("QAN000"));
            QCOMPARE(ClockBox(dlg)->text(), QString("1000"));
            QCOMPARE(RangeList(dlg)->count(), 31);
            QCOMPARE(RangeList(dlg)->currentText(), QString("-10 - +10V"));
            // Index 30 is the last of the 31 entries.
            QCOMPARE(RangeList(dlg)->itemText(30), QString("1 - +5V"));
            QVERIFY(!RepeatBox(dlg)->isChecked());
            QCOMPARE(RepeatCountLabel(dlg)->text(), QString("0"));
            QCOMPARE(LogText(dlg), QString());
            QCOMPARE(QApplication::focusWidget(), DeviceNameBox(dlg));
            // Relies on the button ids being consecutive: an id placed between these two would be
            // looked up as a button as well.
            for (int id = IDC_INITIALIZE; id <= IDC_EXIT; ++id)
                QVERIFY2(Button(dlg, id)->isEnabled(), qPrintable(QString("button %1 is disabled").arg(id)));
            QCOMPARE(dlg.m_nChannels, int16_t(1));
            QCOMPARE(dlg.m_fClockPeriod, 1000.0f);
            QVERIFY(!w->windowIcon().isNull());
        });
    }

    // Each control with an id of its own sits where the template puts it; the
    // range list's template height includes its drop-down, so it is left out.
    void placesEachControlWhereTheTemplateSays_data()
    {
        QTest::addColumn<int>("index");
        const DialogTemplate *t = FindDialogTemplate(IDD_TANDREL_DIALOG);
        QVERIFY(t);
        for (int i = 0; i < t->controlCount; ++i) {
            const DialogControl &c = t->controls[i];
            // The id keeps row names distinct where captions repeat or are empty; trimming drops
            // the space an empty caption leaves.
            QString name = QString("%1 %2").arg(c.id).arg(QString::fromUtf16(c.text)).trimmed();
            // Controls with id -1 cannot be told apart by GetDlgItemWidget, so they get no row.
            if (c.id != -1 && c.id != IDC_OUTPUT_RANGE)
                QTest::newRow(qPrintable(name)) << i;
        }
    }

    void placesEachControlWhereTheTemplateSays()
    {
        QFETCH(int, index);
        // No null check is needed here: rows exist only if the data function found the template.
        const DialogControl &c = FindDialogTemplate(IDD_TANDREL_DIALOG)->controls[index];
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            auto *window = static_cast<DialogWindow *>(dlg.Widget());
            // The expected rectangle comes from the window's own mapping of template units, so the
            // test holds no pixel figures that would change with the font.
            QCOMPARE(dlg.GetDlgItemWidget(c.id)->geometry(), window->MapDialogRect(c.x, c.y, c.cx, c.cy));
        });
    }

    void placesEveryControlOfTheTemplate()
    {
        const DialogTemplate *t = FindDialogTemplate(IDD_TANDREL_DIALOG);
        QVERIFY(t);
        QCOMPARE(t->controlCount, 18);
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            auto *window = static_cast<DialogWindow *>(dlg.Widget());
            // Direct children only, because widgets such as the range list and the log have inner
            // widgets of their own that would raise the count.
            QCOMPARE(window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 18);
            QCOMPARE(window->size(), window->MapDialogRect(0, 0, 265, 226).size());
            // Only the corner is compared, hence the zero width and height.
            QCOMPARE(RangeList(dlg)->geometry().topLeft(), window->MapDialogRect(144, 85, 0, 0).topLeft());
            // The tab order follows the template: device name, five buttons, clock, range, repeat, log.
            QList<QWidget *> order;
            DeviceNameBox(dlg)->setFocus();
            // The focus is noted before each Tab, so the ten entries run from the device name to
            // the log; where the tenth Tab leads is not checked.
            for (int i = 0; i < 10; ++i) {
                order << QApplication::focusWidget();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QList<QWidget *> expected = {DeviceNameBox(dlg), Button(dlg, 1001), Button(dlg, 1002), Button(dlg, 1003),
                Button(dlg, 1004), Button(dlg, 1005), ClockBox(dlg), RangeList(dlg), RepeatBox(dlg), LogBox(dlg)};
            QCOMPARE(order, expected);
        });
        QVERIFY2(!QFontDatabase::families(QFontDatabase::Japanese).isEmpty(), "no Japanese font installed");
        // Depends on the machine's font setup: the dialog font's name must resolve to this
        // installed substitute.
        QCOMPARE(QFontInfo(QFont("MS UI Gothic", 9)).family(), QString("IPAPGothic"));
    }

    // Accepted rows give the text after a round trip, shown with six significant digits: 12345678
    // comes back as 1.23457e+07. Refused rows expect 7, the value the test puts in the field
    // beforehand, because a refusal leaves the field alone.
    void exchangesTheClockPeriod_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("field");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1000.0") << "1000.0"
                                << "1000" << 1000.0f << false;
        QTest::newRow("six digits") << "12.3456789"
                                    << "12.3457" << 12.3456789f << false;
        QTest::newRow("blanks around") << " \t 2.5\t "
                                       << "2.5" << 2.5f << false;
        QTest::newRow("exponent") << "1e3"
                                  << "1000" << 1000.0f << false;
        QTest::newRow("large") << "12345678"
                               << "1.23457e+07" << 12345678.0f << false;
        QTest::newRow("small") << "0.00001"
                               << "1e-05" << 0.00001f << false;
        QTest::newRow("negative") << "-.5"
                                  << "-0.5" << -0.5f << false;
        QTest::newRow("empty") << ""
                               << "7" << 7.0f << true;
        QTest::newRow("letters") << "abc"
                                 << "7" << 7.0f << true;
        QTest::newRow("trailing text") << "5usec"
                                       << "7" << 7.0f << true;
        QTest::newRow("comma") << "1,5"
                               << "7" << 7.0f << true;
        // C's strtod would take this and "inf" as numbers; the dialog must refuse both.
        QTest::newRow("hex") << "0x10"
                             << "7" << 7.0f << true;
        QTest::newRow("inf") << "inf"
                             << "7" << 7.0f << true;
        QTest::newRow("point alone") << "."
                                     << "7" << 7.0f << true;
    }

    void exchangesTheClockPeriod()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(float, field);
        QFETCH(bool, refused);
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            // Values that no row types, so a field left alone can be told from one that was
            // written.
            dlg.m_fClockPeriod = 7.0f;
            dlg.m_strLog = "kept";
            DeviceNameBox(dlg)->setText("QAN001");
            ClockBox(dlg)->setText(typed);
            LogBox(dlg)->setPlainText("typed");
            QString prompt;
            // Arranged before UpdateData, because the message box comes up inside that call.
            if (refused)
                AnswerMessageBox(&prompt);
            QCOMPARE(dlg.UpdateData(TRUE), refused ? FALSE : TRUE);
            QCOMPARE(dlg.m_fClockPeriod, field);
            // A refusal therefore leaves the fields half updated: the new device name is stored
            // while the clock period and log keep their old values.
            QCOMPARE(dlg.m_strDeviceName, "QAN001");             // read before the clock period
            QCOMPARE(dlg.m_strLog, refused ? "kept" : "typed");  // read after it
            if (refused) {
                QCOMPARE(prompt, QString("数値を入力してください。"));
                QCOMPARE(dlg.Widget()->focusWidget(), ClockBox(dlg));
                // The refused text stays in the box, fully selected, so that typing replaces it.
                QCOMPARE(ClockBox(dlg)->selectedText(), typed);
            }
            // Writing the fields back replaces refused text too: "abc" becomes "7".
            dlg.UpdateData(FALSE);
            QCOMPARE(ClockBox(dlg)->text(), shown);
        });
    }

    void logBreaksLinesWithCrLf()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            dlg.m_strLog = "one\r\ntwo\r\n";
            dlg.UpdateData(FALSE);
            // The text widget separates lines with a bare \n, so the \r must go on the way in and
            // return on the way out.
            QCOMPARE(LogBox(dlg)->toPlainText(), QString("one\ntwo\n"));
            dlg.UpdateData(TRUE);
            QCOMPARE(dlg.m_strLog, "one\r\ntwo\r\n");
        });
    }

    void closesByKeysAndTheCloseBox_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result");
        QTest::newRow("Esc") << IDC_DEVICE_NAME << int(Qt::Key_Escape) << 0 << int(IDCANCEL);
        QTest::newRow("Alt+F4") << IDC_LOG << int(Qt::Key_F4) << int(Qt::AltModifier) << int(IDCANCEL);
        // Key 0 stands for no key: the test closes the window instead.
        QTest::newRow("close box") << IDC_DEVICE_NAME << 0 << 0 << int(IDCANCEL);
        QTest::newRow("Enter in device name") << IDC_DEVICE_NAME << int(Qt::Key_Return) << 0 << int(IDOK);
        // Qt tells the keypad's Enter from the main Return key, so each needs a row.
        QTest::newRow("Enter in clock period")
            << IDC_CLOCK_PERIOD << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(IDOK);
        QTest::newRow("Enter in log") << IDC_LOG << int(Qt::Key_Return) << 0 << int(IDOK);
        QTest::newRow("Enter on check box") << IDC_REPEAT_OUTPUT << int(Qt::Key_Return) << 0 << int(IDOK);
        QTest::newRow("Enter on range list") << IDC_OUTPUT_RANGE << int(Qt::Key_Return) << 0 << int(IDOK);
    }

    void closesByKeysAndTheCloseBox()
    {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        CTandrelDlg dlg;
        INT_PTR got = RunModal(dlg, [&] {
            QWidget *target = dlg.GetDlgItemWidget(focus);
            target->setFocus();
            if (key)
                QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            else
                dlg.Widget()->close();
        });
        QCOMPARE(got, INT_PTR(result));
    }

    void enterInTheLogDoesNotBreakTheLine()
    {
        CTandrelDlg dlg;
        INT_PTR got = RunModal(dlg, [&] {
            LogBox(dlg)->setFocus();
            QTest::keyClicks(LogBox(dlg), "abc");
            QTest::keyClick(LogBox(dlg), Qt::Key_Return);
        });
        QCOMPARE(got, INT_PTR(IDOK));
        // Closing with IDOK has read the controls into the fields; a line break from the key would
        // show here as a trailing \r\n.
        QCOMPARE(dlg.m_strLog, "abc");
    }

    void enterWithARefusedClockPeriodStaysOpen()
    {
        CTandrelDlg dlg;
        bool stillOpen = false;
        QString prompt;
        RunModal(dlg, [&] {
            ClockBox(dlg)->setText("x");
            DeviceNameBox(dlg)->setFocus();
            AnswerMessageBox(&prompt);
            QTest::keyClick(DeviceNameBox(dlg), Qt::Key_Return);
            // Noted inside the lambda, while the dialog is still running.
            stillOpen = dlg.Widget()->isVisible();
        });
        QVERIFY(stillOpen);
        QVERIFY(!prompt.isEmpty());
    }

    void enterOnAPushButtonPressesIt()
    {
        CTandrelDlg dlg;
        int clicks = 0;
        bool stillOpen = false;
        RunModal(dlg, [&] {
            QPushButton *start = Button(dlg, IDC_START_OUTPUT);
            // Counts presses alongside whatever the dialog itself does on a click.
            QObject::connect(start, &QPushButton::clicked, [&] { ++clicks; });
            start->setFocus();
            QTest::keyClick(start, Qt::Key_Return);
            stillOpen = dlg.Widget()->isVisible();
        });
        // Exactly one click and an open dialog: on a push button, Enter must not also act as OK,
        // as it does on the other controls.
        QCOMPARE(clicks, 1);
        QVERIFY(stillOpen);
    }

    void paintsItsIconWhenMinimised()
    {
        CTandrelDlg dlg;
        RunModal(dlg, [&] {
            QWidget *w = dlg.Widget();
            // With a 36 by 36 window the 32 pixel icon is centred at (36 - 32) / 2 = 2, the offset
            // drawn below.
            w->setFixedSize(36, 36);
            w->setWindowState(Qt::WindowMinimized);
            QVERIFY(dlg.IsIconic());
            QImage painted(36, 36, QImage::Format_ARGB32_Premultiplied);
            // A colour foreign to the dialog, so that any pixel left unpainted fails the
            // comparison.
            painted.fill(Qt::magenta);
            // Without the DrawChildren flag the controls stay out of the picture, leaving
            // background and icon.
            w->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);

            QImage expected(36, 36, QImage::Format_ARGB32_Premultiplied);
            expected.fill(w->palette().window().color());
            QPainter p(&expected);
            p.drawPixmap(2, 2, IconOf(dlg.m_hIcon).pixmap(QSize(32, 32), 1.0));
            // Ends painting so that the image is complete before it is compared.
            p.end();
            QCOMPARE(painted, expected);
            QCOMPARE(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
        });
    }
};

QTEST_MAIN(TestConsole)
#include "test_console.moc"
