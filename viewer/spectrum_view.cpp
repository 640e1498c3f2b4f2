// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_view.h"

#include <algorithm>
#include <cmath>

// Draws one spectrum's levels against frequency as a single trace, which Show refills before it
// replots; an invalid spectrum empties the trace and leaves the axes as they were.
SpectrumView::SpectrumView(QWidget *parent) : QCustomPlot(parent), m_trace(addGraph())
{
    xAxis->setLabel(tr("frequency (Hz)"));
    yAxis->setLabel(tr("dBFS"));
    m_trace->setPen(QPen(QColor(0x1f, 0x5f, 0xb4)));
    setMinimumHeight(160);
}

void SpectrumView::Show(const SpanSpectrum &spectrum, double clockUs)
{
    QVector<double> x, y;
    if (spectrum.valid) {
        size_t n = spectrum.figures.spectrum.samples;
        // Clock 1000 µs and 1000 samples put the bins 1 Hz apart.
        double binHz = 1e6 / (clockUs * static_cast<double>(n));
        double least = 0;
        for (size_t k = 1; k < spectrum.dbfs.size(); ++k) {
            x.push_back(static_cast<double>(k) * binHz);
            y.push_back(spectrum.dbfs[k]);
            least = std::min(least, spectrum.dbfs[k]);
        }
        xAxis->setRange(0, static_cast<double>(spectrum.dbfs.size() - 1) * binHz);
        // Rounds down to 20 dB: -93 gives -100.
        yAxis->setRange(std::max(-200.0, std::floor(least / 20) * 20), 5);
    }
    m_trace->setData(x, y, true);
    replot();
}
