// SPDX-License-Identifier: GPL-3.0-or-later
// The side panel's measurements of the plot: cursors A and B with their time
// and the current waveform's value there, and between them Δt, 1/Δt and ΔV;
// and of the samples in view, peak to peak, RMS, mean, frequency and period;
// and their spectrum's SNR, SINAD, THD, SFDR and ENOB through the window
// chosen, which the spectrum view shows.
#pragma once

#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "power_spectrum.h"

class PlotView;
class QComboBox;
class QLabel;
class SpectrumView;

class MeasurePanel : public QWidget {
    Q_OBJECT
public:
    // The spectrum view, if any, shows the spectrum the figures come from.
    explicit MeasurePanel(PlotView *plot, SpectrumView *spectrum = nullptr, QWidget *parent = nullptr);

    // Each figure's label is named for tests (QObject::findChild) as the
    // figure: "A", "B", "dt", "1/dt", "dV", "peak-to-peak", "rms", "view
    // mean", "frequency", "period", "snr", "sinad", "thd", "sfdr", "enob".
    // The spectrum's window: none (for coherent samples), Hann or Blackman-Harris.
    void SetWindow(SpectrumWindow window);

private:
    void ShowCursors();
    void ShowSpan();
    void Set(const char *name, const QString &text);

    PlotView *m_plot;
    SpectrumView *m_spectrum;
    QComboBox *m_window;
    QTimer m_later;  // the span of a long view is measured once the view rests
    std::vector<std::pair<QString, QLabel *>> m_figures;
};
