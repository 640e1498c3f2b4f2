// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog.h"

#include "dialog_window.h"
#include "post_message.h"
#include "win_app.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnCommandOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCommandCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

INT_PTR CDialog::DoModal()
{
    const DialogTemplate *dialogTemplate = FindDialogTemplate(static_cast<int>(m_nIDTemplate));
    if (!dialogTemplate)
        return -1;

    // Without a parent, the application's main window owns the dialog.
    CWnd *parent = m_pParentWnd;
    // The main window may be this very dialog, which must not become its own parent.
    if (!parent && AfxGetApp() && AfxGetApp()->m_pMainWnd != this)
        parent = AfxGetApp()->m_pMainWnd;

    // The window lives on the stack, so it exists only while DoModal runs.
    DialogWindow window(this, *dialogTemplate, parent ? parent->Widget() : nullptr);
    m_pWidget = &window;
    m_pDialogWindow = &window;
    m_hWnd = WindowRegister(&DialogWindow::PostSink, &window);
    // Both are reset before initialising, so that one object can be run again without the outcome
    // of its last run.
    m_nModalResult = -1;
    m_bEnded = false;

    if (SendMessage(WM_INITDIALOG))
        window.FocusFirstTabStop();
    // OnInitDialog may already have called EndDialog. Starting the loop then would show a dialog
    // that has already been given its result.
    if (!m_bEnded)
        window.exec();

    // No message reaches the window once it is unregistered; the rest queued for it dies with it.
    WindowUnregister(m_hWnd);
    m_hWnd = nullptr;
    m_pDialogWindow = nullptr;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = true;
    // Outside DoModal there is no window, and only the result and the flag are stored.
    if (m_pDialogWindow)
        m_pDialogWindow->done(nResult);
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    // Handled before the message map, and the result passed back decides in DoModal whether the
    // first tab stop gets the focus.
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog();
        return true;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // Refused input leaves the dialog open for the user to correct.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}
