// SPDX-License-Identifier: GPL-3.0-or-later
#include "tandrel.h"

#include "tandrel_dlg.h"

BEGIN_MESSAGE_MAP(CTandrelApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CTandrelApp theApp;

// Runs the console and ends: there is no message loop of the application's own.
BOOL CTandrelApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("アプリケーション ウィザードで生成されたローカル アプリケーション");

    CTandrelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The console leaves its last waveform behind; its destructor does not free it.
    delete[] dlg.m_pSamples;
    dlg.m_pSamples = nullptr;
    m_pMainWnd = nullptr;
    return FALSE;
}
