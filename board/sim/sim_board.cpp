// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board as a backend of the library: the settings it takes and
// its converter. It takes every range the library knows and any period.
#include "sim_board.h"

#include <algorithm>

int32_t SimBoard::Reset(const Range &range)
{
    m_repeatCount = 0;
    m_channel = 0;
    m_sink = nullptr;
    m_sinkContext = nullptr;
    return SetRange(range);
}

int32_t SimBoard::SetRange(const Range &range)
{
    for (size_t c = 0; c < m_present.size(); ++c)
        SetChannelRange(static_cast<int>(c), range);
    return QAN_SUCCESS;
}

int32_t SimBoard::SetChannelRange(int channel, const Range &range)
{
    size_t c = static_cast<size_t>(channel);
    m_ranges.at(c) = &range;
    m_present.at(c) = Quantise(range, static_cast<float>(range.zero));
    return QAN_SUCCESS;
}

bool SimBoard::CaptureTo(QanSimCaptureSink sink, void *context)
{
    m_sink = sink;
    m_sinkContext = context;
    return true;
}

bool SimBoard::ProducedValue(int channel, double &value) const
{
    size_t c = static_cast<size_t>(channel);
    value = Produced(*m_ranges.at(c), m_present.at(c));
    return true;
}

void SimBoard::AwaitIdle(std::unique_lock<std::mutex> &hold)
{
    AwaitNoWorker(hold);
}

int32_t SimBoard::Start(const Output &output, std::unique_lock<std::mutex> &, Notices &out)
{
    return StartOutput(output, out);
}

void SimBoard::Stop(std::unique_lock<std::mutex> &hold)
{
    StopOutput(hold);
}

bool SimBoard::StartInstant(int64_t &ns) const
{
    ns = m_startNs;
    return true;
}
