// SPDX-License-Identifier: GPL-3.0-or-later
// The live view of the simulated board's output: follows its capture file
// and shows the last stretch of it as a rolling trace, as an oscilloscope in
// roll mode does, with the samples and passes so far.
//
// The capture's index goes back to 0 at each start of output, which begins
// a new run. The pass count needs the length of the waveform being output,
// which the capture does not carry: it is given (a spin box, or the file
// named with --waveform), and the count is the run's samples over it.
#pragma once

#include <QMainWindow>
#include <deque>
#include <memory>

#include "capture_follower.h"

class QCustomPlot;
class QLabel;
class QSpinBox;
class QTimer;

class FollowWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FollowWindow(const QString &capture, QWidget *parent = nullptr);
    ~FollowWindow() override;

    void SetPassLength(int samples);
    void SetWindowMs(int ms);
    // Reads what the capture has gained and redraws; the window's timer
    // calls it ten times a second.
    void Tick();

    QCustomPlot *Plot() const { return m_plot; }
    uint64_t RunSamples() const { return m_runSamples; }  // samples of the latest run so far
    int Runs() const { return m_runs; }
    QString StatusText() const;
    QString PassText() const;
    QString LostText() const;
    double LastValue() const { return m_trace.empty() ? 0 : m_trace.back().value; }

private:
    void Take(const std::vector<CaptureSample> &samples);
    void Redraw();
    void ShowCounts();

    std::unique_ptr<CaptureFollower> m_follower;
    std::deque<CaptureSample> m_trace;  // the latest run's samples within the window
    uint64_t m_runSamples = 0;
    int m_runs = 0;
    QCustomPlot *m_plot;
    QSpinBox *m_windowMs;
    QSpinBox *m_passLength;
    QLabel *m_status, *m_samples, *m_passes, *m_value, *m_lost;
    QTimer *m_timer;
    std::vector<CaptureSample> m_read;
};
