// SPDX-License-Identifier: GPL-3.0-or-later
// The application object and the process entry that runs it.
#pragma once

#include "cstring.h"
#include "msg_map.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    // The one application object registers itself; the name defaults to the executable's.
    explicit CWinApp(const char *pszAppName = nullptr);
    ~CWinApp() override;

    // Returns TRUE to run the application's message loop, FALSE to end at once.
    virtual BOOL InitInstance();
    // The process's exit code.
    virtual int ExitInstance();

    // Names the registry root for the application's profile settings.
    void SetRegistryKey(const char *key);

    CWnd *m_pMainWnd = nullptr;
    const char *m_pszAppName = nullptr;
    const char *m_pszRegistryKey = nullptr;

    // Default handler of ID_HELP: this platform has no help viewer, so it shows nothing.
    afx_msg void OnHelp();

private:
    friend int AfxWinMain(int argc, char **argv);
    CString m_appName, m_registryKey;

    DECLARE_MESSAGE_MAP()
};

CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();

// Prepares the window system for this process: no settings kept, the
// application's name and version from its version resource, and its
// language, prompts and fonts from its language resource. AfxWinMain calls it; a host that makes its
// own QApplication calls it once after.
void AfxInitPlatform();

// Creates the window system, passing it none of the command line's options,
// runs the application object's InitInstance and,
// if that returns TRUE, the message loop; returns ExitInstance's result.
int AfxWinMain(int argc, char **argv);

// Common controls and control containers need no set-up here; kept so that
// start-up reads as it does on other platforms.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
enum : DWORD { ICC_WIN95_CLASSES = 0xFF };
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *picce);
void AfxEnableControlContainer();
