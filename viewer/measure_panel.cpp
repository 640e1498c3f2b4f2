// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_panel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <cmath>

#include "plot_view.h"
#include "span_measures.h"
#include "span_spectrum.h"
#include "spectrum_view.h"

namespace {

// A view of up to this many samples is measured at once, in a fraction of a millisecond; a
// longer one when the view has rested, so that a redraw never waits for it.
constexpr int64_t kAtOnce = int64_t(1) << 16;

// Formats to seven significant digits, so 1234.56789 with unit V reads "1234.568 V". NaN and
// infinity become a bare dash, which lets callers pass NAN for a figure that does not exist.
QString Number(double v, const QString &unit)
{
    return std::isfinite(v) ? QString::number(v, 'g', 7) + QLatin1Char(' ') + unit : QStringLiteral("—");
}

}  // namespace

// Both views are kept as plain pointers and read again on later signals, so the plot, and the
// spectrum view if given, must outlive the panel's use of them.
MeasurePanel::MeasurePanel(PlotView *plot, SpectrumView *spectrum, QWidget *parent)
    : QWidget(parent), m_plot(plot), m_spectrum(spectrum), m_window(new QComboBox)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char *, QString> rows[] = {
        {"A", tr("cursor A:")},
        {"B", tr("cursor B:")},
        {"dt", tr("Δt (B − A):")},
        {"1/dt", tr("1/Δt:")},
        {"dV", tr("ΔV (B − A):")},
        {"peak-to-peak", tr("peak to peak:")},
        {"rms", tr("RMS:")},
        {"view mean", tr("mean:")},
        {"frequency", tr("frequency:")},
        {"period", tr("period:")},
        {"snr", tr("SNR:")},
        {"sinad", tr("SINAD:")},
        {"thd", tr("THD:")},
        {"sfdr", tr("SFDR:")},
        {"enob", tr("ENOB:")},
    };
    // The order must match the indices in SetWindow and the windows array in ShowSpan. Filled
    // before the signal is connected, since adding the first item changes the current index and
    // would measure too early.
    m_window->addItems({tr("none"), tr("Hann"), tr("Blackman-Harris")});
    for (const auto &[name, label] : rows) {
        if (QLatin1String(name) == QLatin1String("peak-to-peak"))
            form->addRow(new QLabel(tr("<b>In view</b>")));
        if (QLatin1String(name) == QLatin1String("snr")) {
            form->addRow(new QLabel(tr("<b>Spectrum in view</b>")));
            form->addRow(tr("window:"), m_window);
        }
        auto *figure = new QLabel(QStringLiteral("—"));
        figure->setObjectName(QString::fromLatin1(name));  // for tests, which read what it shows
        figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, figure);
        m_figures.emplace_back(QString::fromLatin1(name), figure);
    }
    // Starting a running timer restarts it, so during a drag each change puts the measurement off
    // until 60 ms after the last one.
    m_later.setSingleShot(true);
    m_later.setInterval(60);
    connect(&m_later, &QTimer::timeout, this, &MeasurePanel::ShowSpan);
    connect(m_window, qOverload<int>(&QComboBox::currentIndexChanged), this, &MeasurePanel::ShowSpan);
    connect(plot, &PlotView::CursorsChanged, this, &MeasurePanel::ShowCursors);
    // The plot also emits this for new waveforms and a new clock, which alter the cursors' values
    // and times, so they are refreshed too.
    connect(plot, &PlotView::ViewChanged, this, [this] {
        ShowCursors();
        int64_t begin, end;
        m_plot->VisibleSamples(begin, end);
        if (end - begin <= kAtOnce)
            ShowSpan();
        else
            m_later.start();
    });
    ShowCursors();
    ShowSpan();
}

void MeasurePanel::SetWindow(SpectrumWindow window)
{
    // Going through the combo box keeps the choice on screen in step, and its change signal
    // measures the span again; choosing the window already set does nothing.
    m_window->setCurrentIndex(window == SpectrumWindow::Hann ? 1 : window == SpectrumWindow::BlackmanHarris ? 2 : 0);
}

void MeasurePanel::Set(const char *name, const QString &text)
{
    for (const auto &[n, label] : m_figures)
        if (n == QLatin1String(name))
            label->setText(text);
}

void MeasurePanel::ShowCursors()
{
    const Waveform *w = m_plot->CurrentWaveform();
    QString unit = m_plot->Unit();
    double clockS = m_plot->ClockUs() * 1e-6;
    // NAN stands for no value: if either cursor is unset or off the waveform, the difference is
    // NAN as well and ΔV shows a dash.
    double values[2] = {NAN, NAN};
    for (int i = 0; i < 2; ++i) {
        double index = m_plot->Cursor(i);
        if (std::isnan(index)) {
            Set(i ? "B" : "A", QStringLiteral("—"));
            continue;
        }
        // A cursor may lie outside the current waveform, or there may be none; its time and index
        // are still shown, with a dash for the value.
        if (w && index >= 0 && index < w->count)
            values[i] = w->samples[int64_t(index)];
        Set(i ? "B" : "A",
            tr("%1 s, %2   (index %3)")
                .arg(index * clockS, 0, 'g', 9)
                .arg(Number(values[i], unit))
                .arg(index, 0, 'f', 0));
    }
    // Negative when B is before A. With a 0.5 µs clock, A at 100 and B at 300 give 1e-4 s and
    // 10000 Hz.
    double dt = (m_plot->Cursor(1) - m_plot->Cursor(0)) * clockS;
    Set("dt", Number(dt, QStringLiteral("s")));
    Set("1/dt", Number(dt != 0 ? 1 / dt : NAN, QStringLiteral("Hz")));
    Set("dV", Number(values[1] - values[0], unit));
}

void MeasurePanel::ShowSpan()
{
    const Waveform *w = m_plot->CurrentWaveform();
    int64_t begin = 0, end = 0;
    m_plot->VisibleSamples(begin, end);
    SpanMeasures m = MeasureSpan(w ? w->samples.get() : nullptr, begin, end);
    QString unit = m_plot->Unit();
    double periodS = m.periodSamples * m_plot->ClockUs() * 1e-6;
    Set("peak-to-peak", Number(m.peakToPeak, unit));
    Set("rms", Number(m.rms, unit));
    Set("view mean", Number(m.mean, unit));
    // A period of zero or NaN gives infinity or NaN here, and so a dash.
    Set("frequency", Number(1 / periodS, QStringLiteral("Hz")));
    Set("period", Number(periodS, QStringLiteral("s")));

    const Range &range = m_plot->OutputRange();
    const SpectrumWindow windows[] = {SpectrumWindow::None, SpectrumWindow::Hann, SpectrumWindow::BlackmanHarris};
    // Half the range's width is passed as the full-scale amplitude: 5 for a range of -5 to 5. The
    // combo box's index is -1 when nothing is selected, which is taken as no window.
    SpanSpectrum spectrum = SpectrumOfSpan(w ? w->samples.get() : nullptr, begin, end, (range.high - range.low) / 2,
        windows[std::max(0, m_window->currentIndex())]);
    const DynamicFigures &f = spectrum.figures;
    auto figure = [&](double v, const QString &in) { return spectrum.valid ? Number(v, in) : QStringLiteral("—"); };
    Set("snr", figure(f.snrDb, QStringLiteral("dB")));
    Set("sinad", figure(f.sinadDb, QStringLiteral("dB")));
    Set("thd", figure(f.thdDb, QStringLiteral("dBc")));
    Set("sfdr", figure(f.sfdrDb, QStringLiteral("dBc")));
    Set("enob", figure(f.enob, tr("bits")));
    // Passed on even when not valid, so the view is told of every new span.
    if (m_spectrum)
        m_spectrum->Show(spectrum, m_plot->ClockUs());
}
