// SPDX-License-Identifier: GPL-3.0-or-later
// Posting messages: delivery on the user-interface thread, in order, inside
// nested modal loops, and refusal for windows that are gone.
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "modal.h"
#include "post_message.h"

namespace {

// Posts messages to a small modal dialog that records what reaches its window procedure. The
// delivery tests open it with RunModal, post from the callback or from a second thread, and let
// the event loop turn until the expected number has arrived. The remaining tests keep a window's
// handle after it has closed and expect posts to it to be refused.
const DialogControl kNoControls[] = {{ControlClass::Static, -1, SS_LEFT, u"", 0, 0, 10, 10}};
// The number 9001 ties this template to the one RecordingDialog passes to CDialog, and it must be
// registered before such a dialog is opened.
const DialogTemplate kPlain = {9001, WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 60, u"t", u"Sans", 9, kNoControls, 1};

// Keeps the messages from WM_USER upward in order of arrival and passes lower ones to CDialog, so
// the dialog's ordinary handling goes on and the list holds no system messages.
class RecordingDialog : public CDialog {
public:
    RecordingDialog() : CDialog(9001) {}
    std::vector<UINT> received;
    bool offThread = false;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER) {
            received.push_back(message);
            // Once set, the flag stays set, so a single delivery on a wrong thread is enough to
            // fail the test.
            offThread |= QThread::currentThread() != qApp->thread();
            return 1;
        }
        return CDialog::DefWindowProc(message, wParam, lParam);
    }
};

}  // namespace

class TestPostMessage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterDialogTemplate(&kPlain); }

    void deliversInOrderFromAnotherThread()
    {
        RecordingDialog dlg;
        RunModal(dlg, [&] {
            HWND target = dlg.GetSafeHwnd();
            int accepted = 0;
            std::thread poster([target, &accepted] {
                for (UINT i = 0; i < 1000; ++i)
                    accepted += PostMessage(target, WM_USER + i, i, 0);
            });
            // Joining first makes the plain int readable without a race, and shows that posting
            // does not wait for the receiver.
            poster.join();
            QCOMPARE(accepted, 1000);
            QTRY_COMPARE(dlg.received.size(), size_t(1000));
        });
        // Each message carries its index: if the third and fourth changed places, the failure
        // would read "message 2 came as WM_USER + 3".
        for (UINT i = 0; i < dlg.received.size(); ++i)
            QVERIFY2(dlg.received[i] == WM_USER + i,
                qPrintable(QString("message %1 came as WM_USER + %2").arg(i).arg(dlg.received[i] - WM_USER)));
        QVERIFY(!dlg.offThread);
    }

    void deliversInsideANestedModalLoop()
    {
        RecordingDialog dlg;
        RunModal(dlg, [&] {
            // The callback is set up first because AfxMessageBox blocks until the box is accepted.
            // The message must therefore arrive while the box's loop runs inside the dialog's.
            WhenModal<QMessageBox>([&](QMessageBox *box) {
                PostMessage(dlg.GetSafeHwnd(), WM_USER + 7, 0, 0);
                QTRY_COMPARE(dlg.received.size(), size_t(1));
                box->accept();
            });
            AfxMessageBox("nested");
        });
        QCOMPARE(dlg.received, std::vector<UINT>{WM_USER + 7});
    }

    void coalescedMessageWaitsOnceUntilHandled()
    {
        RecordingDialog dlg;
        RunModal(dlg, [&] {
            HWND target = dlg.GetSafeHwnd();
            std::thread poster([target] {
                for (int i = 0; i < 1000; ++i) {
                    // The 3000 posts leave three waiting, one for each pair of message and wParam:
                    // +1 with 7, +1 with 8, and +2 with 7.
                    PostMessageCoalesced(target, WM_USER + 1, 7, 0);
                    PostMessageCoalesced(target, WM_USER + 1, 8, 0);  // another sender: its own
                    PostMessageCoalesced(target, WM_USER + 2, 7, 0);
                }
            });
            poster.join();
            QTRY_COMPARE(dlg.received.size(), size_t(3));
            // Turning the loop a little longer would bring out a surplus fourth message.
            QTest::qWait(20);
            QCOMPARE(dlg.received.size(), size_t(3));
            PostMessageCoalesced(target, WM_USER + 1, 7, 0);  // handled, so it may come again
            QTRY_COMPARE(dlg.received.size(), size_t(4));
        });
        QCOMPARE(dlg.received, (std::vector<UINT>{WM_USER + 1, WM_USER + 1, WM_USER + 2, WM_USER + 1}));
    }

    void refusesWindowsThatAreGone()
    {
        HWND closed = nullptr;
        {
            RecordingDialog dlg;
            RunModal(dlg, [&] {
                closed = dlg.GetSafeHwnd();
                QVERIFY(IsWindow(closed));
            });
            QVERIFY(!dlg.GetSafeHwnd());
        }
        QVERIFY(closed);
        QVERIFY(!IsWindow(closed));
        // The handle is still non-null here, so the refusal has to come from the window being
        // gone.
        QCOMPARE(PostMessage(closed, WM_USER, 0, 0), FALSE);
        QCOMPARE(PostMessage(nullptr, WM_USER, 0, 0), FALSE);
        QCOMPARE(PostMessage(reinterpret_cast<HWND>(uintptr_t(0x12345678)), WM_USER, 0, 0), FALSE);
    }

    void posterRacingAClosingWindowIsHarmless()
    {
        std::atomic<HWND> target{nullptr};
        std::atomic<bool> stop{false};
        std::atomic<int> refused{0};
        std::thread poster([&] {
            // The poster keeps using the last handle it was given, so its posts meet windows that
            // are open, closing and closed.
            while (!stop)
                if (HWND h = target.load(); h && !PostMessage(h, WM_USER, 0, 0))
                    ++refused;
        });
        for (int i = 0; i < 20; ++i) {
            RecordingDialog dlg;
            RunModal(dlg, [&] {
                target = dlg.GetSafeHwnd();
                QTest::qWait(5);
            });
        }
        // After the last dialog the target still names a closed window, so refusals keep coming
        // until stop is set.
        QTRY_VERIFY(refused > 0);
        stop = true;
        poster.join();
    }
};

QTEST_MAIN(TestPostMessage)
#include "test_post_message.moc"
