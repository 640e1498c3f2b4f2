// SPDX-License-Identifier: GPL-3.0-or-later
// The operator console: the one dialog of the program.
#pragma once

#include <cstdint>

#include "platform.h"
#include "res/resource.h"

class CTandrelDlg : public CDialog {
public:
    explicit CTandrelDlg(CWnd *pParent = nullptr);

    enum { IDD = IDD_TANDREL_DIALOG };

    // A device id that the device library never issues: held until the
    // first successful initialisation, so that early commands get the
    // library's refusal instead of reaching some board by chance.
    static constexpr uint16_t kNoDevice = 0xFFFF;

    HICON m_hIcon;
    CButton m_chkRepeat;
    CButton m_btnInitialize;
    CButton m_btnLoad;
    CButton m_btnStart;
    CButton m_btnStop;
    CString m_strDeviceName;
    CComboBox m_cmbRange;
    int32_t m_nRepeatTimes = 0;
    CString m_strRepeatCount;
    CString m_strLog;
    uint16_t m_nDeviceId = kNoDevice;
    int16_t m_nChannels = 1;
    int32_t m_nSampleCount = 0;
    float m_fClockPeriod;
    float *m_pSamples;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBnClickedInitialize();
    afx_msg void OnBnClickedLoadWaveform();
    afx_msg void OnBnClickedStartOutput();
    afx_msg void OnBnClickedStopOutput();
    afx_msg void OnBnClickedExit();
    afx_msg void OnCbnSelchangeOutputRange();

    // Reads the waveform file at path into the sample buffer.
    void LoadWaveformFile(const CString &path);

    // Appends the three-line report of a failed library call to the status log.
    void ReportLibraryError(const char *function, int32_t status);

    DECLARE_MESSAGE_MAP()
};
