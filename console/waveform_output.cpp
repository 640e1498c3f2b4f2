// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping output, and the board's notifications.
#include "qandex.h"
#include "tandrel_dlg.h"

// Drives the board through the Qan library: one handler starts output, one stops it, and the
// window procedure turns the board's messages into text for the operator. Starting goes in a fixed
// order of reset, repeat times, clock, samples, channel enable and start. Where a status is
// tested, a non-zero one goes to ReportLibraryError and ends the handler. All of them work on the
// board named by m_nDeviceId.
void CTandrelDlg::OnBnClickedStartOutput()
{
    // Fetches the clock period as the dialog now shows it; QanSetAoSamplingClock below takes it
    // from the member.
    UpdateData(TRUE);

    // Without a sample buffer the handler ends here, before any call reaches the board.
    if (m_pSamples == nullptr) {
        m_strLog = "出力データが空です。\r\n";
        UpdateData(FALSE);
        return;
    }

    int32_t status = QanResetAoMemory(m_nDeviceId);
    if (status != 0) {
        ReportLibraryError("QanResetAoMemory", status);
        return;
    }
    // A ticked repeat box gives 0, an unticked one gives 1, a single pass.
    m_nRepeatTimes = m_chkRepeat.GetCheck() != 0 ? 0 : 1;
    status = QanSetAoRepeatTimes(m_nDeviceId, m_nRepeatTimes);
    if (status != 0) {
        ReportLibraryError("QanSetAoRepeatTimes", status);
        return;
    }
    status = QanSetAoSamplingClock(m_nDeviceId, m_fClockPeriod);
    if (status != 0) {
        ReportLibraryError("QanSetAoSamplingClock", status);
        return;
    }
    status = QanSetAoSamplingDataEx(m_nDeviceId, m_nSampleCount, m_pSamples);
    if (status != 0) {
        ReportLibraryError("QanSetAoSamplingDataEx", status);
        return;
    }
    for (int16_t channel = 0; channel < m_nChannels; ++channel)
        QanEnableAo(m_nDeviceId, channel);
    status = QanStartAo(m_nDeviceId);
    if (status != 0) {
        ReportLibraryError("QanStartAo", status);
        return;
    }

    m_strLog = "波形データ出力中です\r\n";
    UpdateData(FALSE);
}

void CTandrelDlg::OnBnClickedStopOutput()
{
    int32_t status = QanStopAo(m_nDeviceId);
    if (status != 0) {
        ReportLibraryError("QanStopAo", status);
        return;
    }

    m_strLog = "データ出力を停止しました\r\n";
    UpdateData(FALSE);
}

// The board's notifications, which the message map leaves to this procedure.
// Only the message number counts; wParam and lParam are not read.
LRESULT CTandrelDlg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The board's messages are answered with 1 and never reach the base class, even when reading
    // the repeat count fails.
    switch (message) {
    case AOM_OUTPUT_END:
        m_strLog = "データ出力が完了しました\r\n";
        UpdateData(FALSE);
        return 1;
    case AOM_REPEAT_COUNT: {
        int32_t count = 0;
        int32_t status = QanGetAoRepeatCount(m_nDeviceId, &count);
        if (status != 0) {
            ReportLibraryError("QanGetAoRepeatCount", status);
            return 1;
        }
        // The count goes through the text member, so UpdateData has to follow for the field to
        // change.
        m_strRepeatCount.Format("%d", static_cast<int>(count));
        UpdateData(FALSE);
        return 1;
    }
    case AOM_CLOCK_ERROR:
        m_strLog = "サンプリングクロックエラーが発生しました\r\n";
        UpdateData(FALSE);
        return 1;
    case AOM_DA_ERROR:
        m_strLog = "DA変換エラーが発生しました\r\n";
        UpdateData(FALSE);
        return 1;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
