// SPDX-License-Identifier: GPL-3.0-or-later
// The application's start-up routine: runs the console modally, frees what
// the console leaves behind and ends without a message loop.
#include "modal.h"
#include "tandrel.h"
#include "tandrel_dlg.h"

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }

    void runsTheConsoleAndEnds_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("Esc, nothing loaded") << int(Qt::Key_Escape) << false;
        QTest::newRow("Esc, waveform loaded") << int(Qt::Key_Escape) << true;
        QTest::newRow("Enter, waveform loaded") << int(Qt::Key_Return) << true;
    }

    // A loaded buffer is freed exactly once: the sanitizer build catches a leak or a double free.
    void runsTheConsoleAndEnds()
    {
        QFETCH(int, key);
        QFETCH(bool, loaded);
        CTandrelDlg *running = nullptr;
        QTimer::singleShot(0, [&] {
            running = dynamic_cast<CTandrelDlg *>(theApp.m_pMainWnd);
            QVERIFY(running);
            if (loaded)
                running->m_pSamples = new float[3]{1, 2, 3};
            QTest::keyClick(running->Widget(), Qt::Key(key));
        });
        QCOMPARE(theApp.InitInstance(), FALSE);
        QVERIFY(running);
        QCOMPARE(theApp.m_pszRegistryKey, "アプリケーション ウィザードで生成されたローカル アプリケーション");
        QCOMPARE(theApp.ExitInstance(), 0);
    }
};

QTEST_MAIN(TestApp)
#include "test_app.moc"
