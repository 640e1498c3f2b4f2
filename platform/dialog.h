// SPDX-License-Identifier: GPL-3.0-or-later
// A modal dialog built from a dialog template.
#pragma once

#include "wnd.h"

class DialogWindow;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);

    // Creates the window, initialises it and runs it until EndDialog.
    // Returns the value given to EndDialog, or -1 if the window could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

protected:
    // Fills the controls from the fields; TRUE gives the focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // Reads and validates the controls, and ends the dialog with IDOK if they pass.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel();

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;

    UINT m_nIDTemplate;
    CWnd *m_pParentWnd;

private:
    // Message map targets; they call the virtual OnOK and OnCancel.
    void OnCommandOK() { OnOK(); }
    void OnCommandCancel() { OnCancel(); }

    DialogWindow *m_pDialogWindow = nullptr;
    int m_nModalResult = -1;
    bool m_bEnded = false;

    DECLARE_MESSAGE_MAP()
};
