// SPDX-License-Identifier: GPL-3.0-or-later
// The live view of the simulated board's output: follows its capture file
// and shows it as an oscilloscope would, either rolling through the last
// stretch (roll mode) or as sweeps that start at a rising or falling edge
// through a level (triggered mode, a scope's normal trigger), with the
// samples and passes so far. It says plainly whether the capture is running
// or has stopped, and its trace can be paused while the capture is read on.
// A capture of several channels shows each as a trace of its own, on the
// same axes, and the trigger looks at the channel chosen as its source.
//
// The capture's index goes back to 0 at each start of output, which begins
// a new run. The pass count needs the length of the waveform being output,
// which the capture does not carry: it is given (a spin box, or the file
// named with --waveform, whose samples are every channel's, interleaved), and
// the count is the run's scans over the scans of a pass.
#pragma once

#include <QMainWindow>
#include <deque>
#include <memory>

#include "capture_follower.h"
#include "edge_trigger.h"

struct Waveform;
class QCPItemStraightLine;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class FollowWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FollowWindow(const QString &capture, QWidget *parent = nullptr);
    ~FollowWindow() override;

    void SetPassLength(int samples);
    // The samples a pass of the file being output: every channel's, as the
    // board takes them interleaved (a file of 100 rows of 8 channels, 800).
    void SetPassOf(const Waveform &file);
    // The time shown, in ms; 0 chooses it from the capture's clock: four
    // passes where the samples a pass are known, else a thousand samples.
    void SetWindowMs(int ms);
    double WindowMs() const { return m_windowUs / 1000; }  // the time shown now
    void SetTriggered(bool on);
    void SetTrigger(EdgeTrigger::Edge edge, double level);
    void SetTriggerSource(int channel);
    void SetPaused(bool paused);
    bool Paused() const;
    // Reads what the capture has gained and redraws; the window's timer
    // calls it ten times a second.
    void Tick();

    QCustomPlot *Plot() const { return m_plot; }
    QPushButton *PauseButton() const { return m_pause; }
    uint64_t RunSamples() const { return m_runSamples; }  // scans of the latest run so far, a sample each channel
    int Channels() const { return static_cast<int>(m_channels); }  // in the latest run
    int Runs() const { return m_runs; }
    // The time of the trigger of the sweep shown, from the start of output.
    double TriggerUs() const { return m_trigger.SweepTriggerUs(); }
    // The panel's labels are named for tests (QObject::findChild): state
    // (running, stopped or waiting), trace (rolling, triggered, waiting for a
    // trigger or paused), status, passes and lost.
    double LastValue() const { return m_trace.empty() ? 0 : m_trace.back().value; }  // of the last channel

private:
    QString PassText() const;
    void Take(const std::vector<CaptureSample> &samples);
    void UpdateWindow();
    void ResetTrigger();
    void Redraw();
    void ShowState();
    void ShowCounts();
    bool Triggered() const;
    void ShowChannels();

    std::unique_ptr<CaptureFollower> m_follower;
    std::deque<CaptureSample> m_trace;  // the latest run's samples within the window
    EdgeTrigger m_trigger;
    uint64_t m_runSamples = 0;
    int m_runs = 0;
    size_t m_channels = 1;
    double m_periodUs = 0;  // the capture's clock, once two samples of a run tell it
    double m_windowUs = 1e6;
    QCustomPlot *m_plot;
    QCPItemStraightLine *m_levelLine, *m_triggerLine;
    QSpinBox *m_windowMs;
    QSpinBox *m_passLength;
    QComboBox *m_mode, *m_edge, *m_source;
    QDoubleSpinBox *m_level;
    QPushButton *m_pause;
    QLabel *m_state, *m_traceState;
    QLabel *m_status, *m_samples, *m_passes, *m_value, *m_lost;
    QTimer *m_timer;
    std::vector<CaptureSample> m_read;
};
