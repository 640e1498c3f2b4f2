// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser: a modal dialog over the application's main window. It
// opens in the current folder, shows sizes and dates in the application's
// language, and keeps no settings.
#pragma once

#include "cstring.h"
#include "win_user.h"

class CWnd;

enum : DWORD { OFN_HIDEREADONLY = 0x00000004, OFN_FILEMUSTEXIST = 0x00001000 };

class CFileDialog {
public:
    // filter: pairs of "description|pattern|", as "Text files (*.txt)|*.txt|".
    // Only opening is offered; bOpenFileDialog and structSize are kept for
    // the callers' sake. This platform has no read-only option to hide.
    CFileDialog(BOOL bOpenFileDialog, const char *defaultExt = nullptr, const char *fileName = nullptr,
        DWORD flags = OFN_HIDEREADONLY, const char *filter = nullptr, CWnd *parent = nullptr, DWORD structSize = 0);

    // IDOK once the operator has confirmed a file, else IDCANCEL.
    INT_PTR DoModal();
    CString GetPathName() const { return m_path; }

private:
    CString m_defaultExt, m_fileName, m_filter;
    DWORD m_flags;
    CWnd *m_parent;
    CString m_path;
};
