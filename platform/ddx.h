// SPDX-License-Identifier: GPL-3.0-or-later
// Data exchange between a window's fields and its controls.
#pragma once

#include "cstring.h"
#include "win_user.h"

class CWnd;
class QWidget;

class CDataExchange {
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate) : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}

    // The control with this id; null if the window has none.
    QWidget *PrepareCtrl(int id) const;
    // Marks the exchange as refused: the bindings after this one do nothing.
    void Fail() { m_bFailed = true; }

    CWnd *m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls into fields; FALSE: fields into controls
    bool m_bFailed = false;
};

// The whole text of the control and the string.
void DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
// A decimal number: shown in the general format with 6 significant digits;
// read with spaces and tabs allowed around it. Anything else is refused
// with a prompt, and the focus goes to the control with its text selected.
void DDX_Text(CDataExchange *pDX, int nIDC, float &value);
// Binds the control object to the control, on the first exchange.
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);
