// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing a waveform file and reading it into the sample buffer.
//
// The file is read twice: once to count its lines, so that the buffer is
// allocated once at exactly 4 bytes a sample, and once to convert them, both
// on all cores. A line is read where it lies in the read buffer, or in pieces
// when it is longer, so that a line of any length costs no more memory than a
// short one; only its leading number is kept. The steps are WaveformReader's,
// which other programs share.
#include <cstdint>

#include "tandrel_dlg.h"
#include "waveform_reader.h"

void CTandrelDlg::OnBnClickedLoadWaveform()
{
    m_btnInitialize.EnableWindow(FALSE);
    m_btnLoad.EnableWindow(FALSE);
    m_btnStart.EnableWindow(FALSE);
    m_btnStop.EnableWindow(FALSE);

    CFileDialog dialog(
        TRUE, "csv", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "CSVファイル (*.csv)|*.csv|", nullptr, 0);
    if (dialog.DoModal() == IDOK)
        LoadWaveformFile(dialog.GetPathName());

    m_btnInitialize.EnableWindow(TRUE);
    m_btnLoad.EnableWindow(TRUE);
    m_btnStart.EnableWindow(TRUE);
    m_btnStop.EnableWindow(TRUE);
}

void CTandrelDlg::LoadWaveformFile(const CString &path)
{
    UpdateData(TRUE);

    WaveformReader reader;
    if (!reader.Open(path)) {
        m_strLog = "ファイルが開けません。\r\n";
        UpdateData(FALSE);
        return;
    }
    m_strLog = "データを読み込んでいます\r\n";
    UpdateData(FALSE);

    // First pass: count the lines. A file that could not be read through
    // leaves the earlier waveform as it was.
    int64_t lines = reader.CountLines();
    if (lines < 0) {
        m_strLog = "ファイルの読み込みに失敗しました\r\n";
        UpdateData(FALSE);
        return;
    }
    // A count past the 32-bit field is refused like an array that cannot be
    // had, rather than wrapped.
    m_nSampleCount = lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);

    delete[] m_pSamples;
    m_pSamples = WaveformReader::NewSamples(lines);
    if (!m_pSamples) {
        m_strLog = "データ保存用メモリの確保ができません\r\n";
        UpdateData(FALSE);
        return;
    }

    // Second pass: the value of each line.
    if (!reader.ReadValues(m_pSamples, m_nSampleCount)) {
        delete[] m_pSamples;
        m_pSamples = nullptr;
        m_strLog = "ファイルの読み込みに失敗しました\r\n";
        UpdateData(FALSE);
        return;
    }

    m_strLog = "データの読み込みが完了しました\r\n";
    UpdateData(FALSE);
}
