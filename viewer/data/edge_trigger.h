// SPDX-License-Identifier: GPL-3.0-or-later
// An oscilloscope's normal trigger on the samples of a capture: it waits for
// the value to cross a level in the chosen direction, then keeps the sweep
// around that sample, a stretch before it and a stretch after it. Once the
// sweep is whole it is the one to show, and the trigger looks for the next
// crossing past its end, so that sweeps never overlap. A sweep stays shown
// until the next one is whole, however long that takes.
//
// With several channels the trigger looks at one of them, its source, and
// the sweep holds every channel's samples over the same time.
//
// The trigger's time is the due time of the first sample at or past the
// level: the board holds each value from its due time to the next, so that
// is where the output crosses.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "capture_follower.h"

class EdgeTrigger {
public:
    enum class Edge { Rising, Falling };

    // New settings forget the samples seen and the sweep shown.
    void Set(Edge edge, double level, double beforeUs, double afterUs, uint32_t source = 0);
    // A new run of output: the samples before it do not lead to its first.
    void Restart();
    void Take(const CaptureSample &sample);

    Edge GetEdge() const { return m_edge; }
    double Level() const { return m_level; }
    uint32_t Source() const { return m_source; }
    bool HasSweep() const { return !m_sweep.empty(); }
    // The latest whole sweep, from the scan held at its start to the first sample past its end.
    const std::vector<CaptureSample> &Sweep() const { return m_sweep; }
    double SweepTriggerUs() const { return m_sweepAtUs; }
    uint64_t Sweeps() const { return m_sweeps; }  // since the settings were set

private:
    Edge m_edge = Edge::Rising;
    double m_level = 0, m_beforeUs = 0, m_afterUs = 0;
    uint32_t m_source = 0;
    size_t m_channels = 1;               // the most seen in one scan
    std::deque<CaptureSample> m_recent;  // armed: the last beforeUs; triggered: all since the trigger's stretch began
    bool m_hasPrevious = false;
    double m_previous = 0;
    bool m_triggered = false;
    double m_atUs = 0;
    double m_armedFromUs = 0;  // no trigger before this: the end of the last sweep
    std::vector<CaptureSample> m_sweep;
    double m_sweepAtUs = 0;
    uint64_t m_sweeps = 0;
};
