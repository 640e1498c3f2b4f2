// SPDX-License-Identifier: GPL-3.0-or-later
#include "edge_trigger.h"

#include <algorithm>

namespace {

// However long the sweep, at most this many samples wait for its end: 48 MiB.
constexpr size_t kMaxKept = size_t(2) << 20;

}  // namespace

void EdgeTrigger::Set(Edge edge, double level, double beforeUs, double afterUs, uint32_t source)
{
    m_source = source;
    m_edge = edge;
    m_level = level;
    m_beforeUs = beforeUs;
    m_afterUs = afterUs;
    // Restart leaves the sweep and its count alone, so a new run goes on showing the last sweep;
    // new settings drop both here.
    m_sweep.clear();
    m_sweeps = 0;
    Restart();
}

void EdgeTrigger::Restart()
{
    m_recent.clear();
    m_channels = 1;
    m_hasPrevious = false;
    m_triggered = false;
    m_armedFromUs = -1e300;
}

void EdgeTrigger::Take(const CaptureSample &sample)
{
    m_recent.push_back(sample);
    m_channels = std::max<size_t>(m_channels, sample.channel + 1);
    bool crossed = false;
    if (sample.channel == m_source) {
        // The first sample after a restart has nothing to cross from. Rising through level 2, 1.9
        // then 2.0 crosses, but 2.0 then 2.5 does not.
        crossed = m_hasPrevious &&
            (m_edge == Edge::Rising ? m_previous < m_level && sample.value >= m_level
                                    : m_previous > m_level && sample.value <= m_level);
        m_previous = sample.value;
        m_hasPrevious = true;
    }
    // Strictly later, so the sample that closes a sweep cannot also trigger the next.
    if (!m_triggered && crossed && sample.dueUs > m_armedFromUs) {
        m_triggered = true;
        m_atUs = sample.dueUs;
    }
    if (m_triggered && sample.dueUs >= m_atUs + m_afterUs) {
        m_sweep.assign(m_recent.begin(), m_recent.end());
        m_sweepAtUs = m_atUs;
        ++m_sweeps;
        m_triggered = false;
        m_armedFromUs = sample.dueUs;
    }
    // Keep the scan whose values hold at the start of the stretch before the trigger.
    double from = (m_triggered ? m_atUs : sample.dueUs) - m_beforeUs;
    // With one channel, beforeUs 15 and samples due at 0, 10, 20 and 30, from is 15: 0 goes, 10
    // stays since 20 is past 15.
    while (m_recent.size() > kMaxKept || (m_recent.size() > m_channels && m_recent[m_channels].dueUs <= from))
        m_recent.pop_front();
}
