// SPDX-License-Identifier: GPL-3.0-or-later
// Control objects: thin wrappers that send a control its messages.
#pragma once

#include "wnd.h"

class CButton : public CWnd {
public:
    int GetCheck() { return static_cast<int>(SendMessage(BM_GETCHECK)); }
};

class CComboBox : public CWnd {
public:
    // Appends the text to an unsorted list; returns its index.
    int AddString(const char *text)
    {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    // Selects the entry without raising a selection-change notification.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    // The selected index, or CB_ERR when nothing is selected.
    int GetCurSel() { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
};
