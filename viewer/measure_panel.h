// SPDX-License-Identifier: GPL-3.0-or-later
// The side panel's measurements of the plot: cursors A and B with their time
// and the current waveform's value there, and between them Δt, 1/Δt and ΔV;
// and of the samples in view, peak to peak, RMS, mean, frequency and period.
#pragma once

#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

class PlotView;
class QLabel;

class MeasurePanel : public QWidget {
    Q_OBJECT
public:
    explicit MeasurePanel(PlotView *plot, QWidget *parent = nullptr);

    // The figure shown under this name ("A", "B", "dt", "1/dt", "dV", "peak-to-peak", "rms",
    // "view mean", "frequency", "period"), or an empty text for no such name.
    QString Figure(const QString &name) const;

private:
    void ShowCursors();
    void ShowSpan();
    void Set(const char *name, const QString &text);

    PlotView *m_plot;
    QTimer m_later;  // the span of a long view is measured once the view rests
    std::vector<std::pair<QString, QLabel *>> m_figures;
};
