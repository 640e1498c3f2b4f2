// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and configuring the board, the output range, the exit, and the
// report of a failed library call.
#include "output_ranges.h"
#include "qandex.h"
#include "tandrel_dlg.h"

void CTandrelDlg::OnBnClickedInitialize()
{
    UpdateData(TRUE);

    int32_t status = QanInit(m_strDeviceName, &m_nDeviceId);
    if (status != 0) {
        ReportLibraryError("QanInit", status);
        return;
    }
    status = QanResetProcess(m_nDeviceId);
    if (status != 0) {
        ReportLibraryError("QanResetProcess", status);
        return;
    }
    status = QanResetDevice(m_nDeviceId);
    if (status != 0) {
        ReportLibraryError("QanResetDevice", status);
        return;
    }
    status = QanSetAoChannels(m_nDeviceId, m_nChannels);
    if (status != 0) {
        ReportLibraryError("QanSetAoChannels", status);
        return;
    }
    status = QanSetAoMemoryType(m_nDeviceId, 1);
    if (status != 0) {
        ReportLibraryError("QanSetAoMemoryType", status);
        return;
    }
    status = QanSetAoEventSamplingTimes(m_nDeviceId, 1);
    if (status != 0) {
        ReportLibraryError("QanSetAoEventSamplingTimes", status);
        return;
    }
    status = QanSetAoEvent(m_nDeviceId, GetSafeHwnd(), AO_EVENT_MASK);
    if (status != 0) {
        ReportLibraryError("QanSetAoEvent", status);
        return;
    }

    m_strLog = "初期化処理が完了しました\r\n";
    UpdateData(FALSE);
}

void CTandrelDlg::OnCbnSelchangeOutputRange()
{
    UpdateData(TRUE);

    int index = m_cmbRange.GetCurSel();
    if (index < 0 || index >= kOutputRangeCount)
        return;  // a drop-down list always has a selection; nothing to send without one
    int32_t status = QanSetAoRangeAll(m_nDeviceId, static_cast<int16_t>(kOutputRanges[index].code));
    if (status != 0) {
        ReportLibraryError("QanSetAoRangeAll", status);
        return;
    }

    m_strLog = "アナログ出力レンジ設定が完了しました\r\n";
    UpdateData(FALSE);
}

void CTandrelDlg::OnBnClickedExit()
{
    QanExit(m_nDeviceId);
    OnOK();
}

void CTandrelDlg::ReportLibraryError(const char *function, int32_t status)
{
    // Holds a text even if the library writes none; the last byte stays NUL
    // even if it writes a full buffer without one.
    char text[256] = "";
    QanGetErrorString(status, text);
    text[sizeof text - 1] = '\0';

    CString line;
    line.Format("関数\"%s\"でエラーが発生しました。\r\n", function);
    m_strLog += line;
    line.Format("エラーコード:%d\r\n", static_cast<int>(status));
    m_strLog += line;
    line.Format("エラー内容:%s\r\n", text);
    m_strLog += line;
    UpdateData(FALSE);
}
