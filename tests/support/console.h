// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the console's controls in a test.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>

#include "TandrelDlg.h"

template <class T = QWidget>
T *Control(CTandrelDlg &dlg, int id)
{
    return qobject_cast<T *>(dlg.GetDlgItemWidget(id));
}

inline QLineEdit *DeviceNameBox(CTandrelDlg &d) { return Control<QLineEdit>(d, IDC_DEVICE_NAME); }
inline QLineEdit *ClockBox(CTandrelDlg &d) { return Control<QLineEdit>(d, IDC_CLOCK_PERIOD); }
inline QPlainTextEdit *LogBox(CTandrelDlg &d) { return Control<QPlainTextEdit>(d, IDC_LOG); }
inline QLabel *RepeatCountLabel(CTandrelDlg &d) { return Control<QLabel>(d, IDC_REPEAT_COUNT); }
inline QComboBox *RangeList(CTandrelDlg &d) { return Control<QComboBox>(d, IDC_OUTPUT_RANGE); }
inline QCheckBox *RepeatBox(CTandrelDlg &d) { return Control<QCheckBox>(d, IDC_REPEAT_OUTPUT); }
inline QPushButton *Button(CTandrelDlg &d, int id) { return Control<QPushButton>(d, id); }

// The log box's text as the dialog reads it, CR LF between lines.
inline QString LogText(CTandrelDlg &d)
{
    return LogBox(d)->toPlainText().replace("\n", "\r\n");
}

// The console with its loader in reach, freeing its samples at the end as
// the application does after the dialog closes.
class Console : public CTandrelDlg {
public:
    using CTandrelDlg::LoadWaveformFile;
    ~Console() { delete[] m_pSamples; }

    std::vector<float> Samples() const
    {
        return m_pSamples ? std::vector<float>(m_pSamples, m_pSamples + m_nSampleCount) : std::vector<float>{};
    }
};

inline const QString kLoaded = "データの読み込みが完了しました\r\n";
