// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum of the samples in view: each bin's amplitude in dBFS against
// frequency at the clock period, shown below the plot (View > Spectrum).
#pragma once

#include <qcustomplot.h>

#include "span_spectrum.h"

class SpectrumView : public QCustomPlot {
    Q_OBJECT
public:
    explicit SpectrumView(QWidget *parent = nullptr);
    // Shows the spectrum, its bins at the clock period; an invalid one clears the view.
    void Show(const SpanSpectrum &spectrum, double clockUs);
    QCPGraph *Trace() const { return m_trace; }

private:
    QCPGraph *m_trace;
};
