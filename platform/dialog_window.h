// SPDX-License-Identifier: GPL-3.0-or-later
// The window behind a CDialog: builds the controls of a dialog template and
// turns the window system's events into messages for the dialog object.
#pragma once

#include <QDialog>
#include <deque>
#include <mutex>

#include "dialog_template.h"

class CWnd;

class DialogWindow : public QDialog {
public:
    DialogWindow(CWnd *owner, const DialogTemplate &dialogTemplate, QWidget *parent);
    ~DialogWindow() override;

    // Gives the focus to the first control that is a tab stop.
    void FocusFirstTabStop();

    // The PostMessage sink: queues the message for the user-interface thread.
    static void PostSink(void *context, UINT message, WPARAM wParam, LPARAM lParam, BOOL coalesce);

    // Dialog units to pixels, through the dialog font's metrics.
    QRect MapDialogRect(short x, short y, short cx, short cy) const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QWidget *CreateControl(const DialogControl &control);
    void SendCommand(int id, WORD code = BN_CLICKED);

    struct PostedMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool coalesced;
    };

    CWnd *m_owner;
    std::mutex m_postedLock;
    std::deque<PostedMessage> m_posted;  // posted messages not yet handled, oldest first
    int m_baseX = 1, m_baseY = 1;        // dialog base units in pixels
    QWidget *m_firstTabStop = nullptr;
};
