// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the console's controls in a test.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "tandrel_dlg.h"

template <class T = QWidget>
T *Control(CTandrelDlg &dlg, int id)
{
    return qobject_cast<T *>(dlg.GetDlgItemWidget(id));
}

inline QLineEdit *DeviceNameBox(CTandrelDlg &d)
{
    return Control<QLineEdit>(d, IDC_DEVICE_NAME);
}
inline QLineEdit *ClockBox(CTandrelDlg &d)
{
    return Control<QLineEdit>(d, IDC_CLOCK_PERIOD);
}
inline QPlainTextEdit *LogBox(CTandrelDlg &d)
{
    return Control<QPlainTextEdit>(d, IDC_LOG);
}
inline QLabel *RepeatCountLabel(CTandrelDlg &d)
{
    return Control<QLabel>(d, IDC_REPEAT_COUNT);
}
inline QComboBox *RangeList(CTandrelDlg &d)
{
    return Control<QComboBox>(d, IDC_OUTPUT_RANGE);
}
inline QCheckBox *RepeatBox(CTandrelDlg &d)
{
    return Control<QCheckBox>(d, IDC_REPEAT_OUTPUT);
}
inline QPushButton *Button(CTandrelDlg &d, int id)
{
    return Control<QPushButton>(d, id);
}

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

// A click on a button, and the repeat box ticked or not, as the operator does them.
inline void Click(CTandrelDlg &dlg, int id)
{
    QTest::mouseClick(Button(dlg, id), Qt::LeftButton);
}

inline void SetRepeat(CTandrelDlg &dlg, bool on)
{
    // At the box itself: a click at the centre of the stretched check box may miss it.
    if (RepeatBox(dlg)->isChecked() != on)
        QTest::mouseClick(RepeatBox(dlg), Qt::LeftButton, {}, QPoint(8, RepeatBox(dlg)->height() / 2));
}

// The console's status messages.
inline const QString kInitialised = "初期化処理が完了しました\r\n";
inline const QString kRangeSet = "アナログ出力レンジ設定が完了しました\r\n";
inline const QString kLoaded = "データの読み込みが完了しました\r\n";
inline const QString kRunning = "波形データ出力中です\r\n";
inline const QString kStopped = "データ出力を停止しました\r\n";
inline const QString kEnded = "データ出力が完了しました\r\n";
