// SPDX-License-Identifier: GPL-3.0-or-later
// The plot of one or more waveforms: each drawn from its min/max summary at
// a few points a pixel column, so that a redraw costs the same at any zoom
// and shows every spike. The current waveform also gets the converter's
// 16-bit trace in the chosen range, the range's limits, and a mark on every
// column that holds samples outside them.
//
// Mouse: the wheel zooms the time axis (with Ctrl, the value axis), a drag
// pans, a drag with the right button or with Shift zooms to the box drawn, a
// click places cursor A and a Ctrl+click cursor B. Keys: + and - zoom the
// time axis, the arrows pan, A and B place a cursor at the pointer, Delete
// takes both away. A crosshair follows the pointer and reads the trace
// nearest it, of whichever file.
#pragma once

#include <qcustomplot.h>
#include <vector>

#include "pixel_columns.h"
#include "waveform.h"

class PlotView : public QCustomPlot {
    Q_OBJECT
public:
    explicit PlotView(QWidget *parent = nullptr);

    // The waveforms to show, with the current one (-1 for none); kept by pointer.
    void SetWaveforms(const std::vector<const Waveform *> &waveforms, int current);
    void SetRange(const Range &range);
    void SetClockUs(double clockUs);
    void SetTimeAxis(bool time);
    void SetQuantisedShown(bool shown);
    // The whole of every waveform, in both directions.
    void ResetView();

    // Saves the plot as it is now, at the widget's size: PNG or SVG by the name's ending.
    bool Export(const QString &path, QString &error);
    // Draws the plot anew after a change, unless it is only exported: then the
    // export alone draws it, rather than every change before it too, and a
    // change only lays it out.
    void Redraw();
    void SetExportOnly(bool exportOnly) { m_exportOnly = exportOnly; }

    // Where sample i lies on the x axis, and the other way round.
    double XOfIndex(double i) const;
    double IndexOfX(double x) const;

    // The current waveform, or null; the samples whose index lies in view, [begin, end).
    const Waveform *CurrentWaveform() const;
    void VisibleSamples(int64_t &begin, int64_t &end) const;
    double ClockUs() const { return m_clockUs; }
    const Range &OutputRange() const { return *m_range; }
    QString Unit() const;

    // Cursor A (0) or B (1) at a sample index; NaN takes it away.
    void SetCursor(int which, double index);
    double Cursor(int which) const { return m_cursors[which]; }
    // What is shown, as a line above the plot and in an export's own title and description.
    void SetCaption(const QString &title, const QString &description);
    // Each waveform's trace is named in the legend as the waveform is, the
    // 16-bit trace "16-bit output" and the marks "outside the range".

signals:
    // The cursor's index, time and the current waveform's value there, as text.
    void CursorRead(const QString &text);
    void CursorsChanged();
    // The span in view, the waveforms or the clock changed.
    void ViewChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Refill();
    void FillGraph(QCPGraph *graph, const Waveform &w, bool quantised);
    void FillOutsideMarks(const Waveform &w);
    void UpdateAxes();
    // A new clock or time axis: the view and the cursors keep the same samples.
    void MapX(double clockUs, bool time);
    void ShowInLegend(QCPAbstractPlottable *plottable, bool shown);
    void ReadUnder(QPointF at);
    double IndexAtPixel(double x) const;

    std::vector<const Waveform *> m_waveforms;
    std::vector<QCPGraph *> m_graphs;
    int m_current = -1;
    const Range *m_range;
    double m_clockUs = 1000;
    bool m_time = false;
    double m_timeUnitS = 1;  // seconds per unit of the time axis
    QCPGraph *m_quantised;
    QCPGraph *m_outside;
    QCPItemStraightLine *m_low, *m_high;
    std::vector<PixelColumn> m_pixelColumns;  // reused by every fill
    const Waveform *m_columnsOf = nullptr;    // whose they are
    // What the latest fill was for: the view, the plot's area, the range, and a count of
    // changes to the waveforms, clock and time axis.
    struct FillKey {
        QCPRange x, y;
        QRect area;
        const Range *range;
        bool quantised;
        uint64_t generation;
        bool operator==(const FillKey &o) const
        {
            return x.lower == o.x.lower && x.upper == o.x.upper && y.lower == o.y.lower && y.upper == o.y.upper &&
                area == o.area && range == o.range && quantised == o.quantised && generation == o.generation;
        }
    };
    FillKey m_filled{};
    uint64_t m_generation = 0;
    QVector<double> m_keys, m_values;
    bool m_drawn = false;  // whether the latest fill drew any point
    double m_cursors[2] = {NAN, NAN};
    QCPItemStraightLine *m_cursorLines[2];
    QCPItemText *m_cursorLabels[2];
    QCPItemStraightLine *m_crossX, *m_crossY;
    QPointF m_pressAt, m_pointer{-1, -1};
    QCPTextElement *m_caption;
    QString m_title, m_description;
    bool m_exportOnly = false;
};
