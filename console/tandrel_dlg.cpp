// SPDX-License-Identifier: GPL-3.0-or-later
#include "tandrel_dlg.h"

#include "output_ranges.h"

// Builds the console dialog, ties its controls to members and draws its icon when it is minimised.
// The constructor only sets starting values; the control members can be used once the base class's
// OnInitDialog has run the first exchange through DoDataExchange. From then on UpdateData(TRUE)
// copies the fields into the members and UpdateData(FALSE) copies the members back, so a changed
// text member shows nothing until that call.
CTandrelDlg::CTandrelDlg(CWnd *pParent)
    : CDialog(IDD, pParent), m_strDeviceName("QAN000"), m_strRepeatCount("0"), m_fClockPeriod(1000.0f),
      m_pSamples(nullptr)
{
    m_hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

void CTandrelDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DEVICE_NAME, m_strDeviceName);
    DDX_Text(pDX, IDC_CLOCK_PERIOD, m_fClockPeriod);
    DDX_Control(pDX, IDC_OUTPUT_RANGE, m_cmbRange);
    DDX_Text(pDX, IDC_REPEAT_COUNT, m_strRepeatCount);
    DDX_Text(pDX, IDC_LOG, m_strLog);
    DDX_Control(pDX, IDC_REPEAT_OUTPUT, m_chkRepeat);
    DDX_Control(pDX, IDC_INITIALIZE, m_btnInitialize);
    DDX_Control(pDX, IDC_LOAD_WAVEFORM, m_btnLoad);
    DDX_Control(pDX, IDC_START_OUTPUT, m_btnStart);
    DDX_Control(pDX, IDC_STOP_OUTPUT, m_btnStop);
}

BEGIN_MESSAGE_MAP(CTandrelDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_INITIALIZE, &CTandrelDlg::OnBnClickedInitialize)
ON_BN_CLICKED(IDC_LOAD_WAVEFORM, &CTandrelDlg::OnBnClickedLoadWaveform)
ON_BN_CLICKED(IDC_START_OUTPUT, &CTandrelDlg::OnBnClickedStartOutput)
ON_BN_CLICKED(IDC_STOP_OUTPUT, &CTandrelDlg::OnBnClickedStopOutput)
ON_BN_CLICKED(IDC_EXIT, &CTandrelDlg::OnBnClickedExit)
ON_CBN_SELCHANGE(IDC_OUTPUT_RANGE, &CTandrelDlg::OnCbnSelchangeOutputRange)
END_MESSAGE_MAP()

BOOL CTandrelDlg::OnInitDialog()
{
    // Must come first: its data exchange attaches m_cmbRange to its window, which AddString below
    // needs.
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_fClockPeriod = 1000.0f;
    m_nChannels = 1;
    for (const OutputRange &range : kOutputRanges)
        m_cmbRange.AddString(range.label);
    m_cmbRange.SetCurSel(0);  // raises no selection change, so no range goes to the board
    m_pSamples = nullptr;
    UpdateData(FALSE);
    return TRUE;
}

void CTandrelDlg::OnPaint()
{
    // When not minimised, the default handling paints. It must run before a CPaintDC exists, since
    // constructing one validates the region still to be painted. The qualified call goes past this
    // class's own DefWindowProc.
    if (!IsIconic()) {
        CDialog::DefWindowProc(WM_PAINT, 0, 0);
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // Centres the icon: a client width of 100 and an icon of 32 give (100 - 32 + 1) / 2 = 34.
    int x = static_cast<int>((rect.right - rect.left - cxIcon + 1) / 2);
    int y = static_cast<int>((rect.bottom - rect.top - cyIcon + 1) / 2);
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CTandrelDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}
