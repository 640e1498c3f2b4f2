// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board as a backend of the library: the settings it takes and
// its converter. It takes every range the library knows and any period.
#include "sim_board.h"

#include <algorithm>

int32_t SimBoard::Reset(const Range &range)
{
    repeatCount_ = 0;
    channel_ = 0;
    return SetRange(range);
}

int32_t SimBoard::SetRange(const Range &range)
{
    range_ = &range;
    std::fill(present_.begin(), present_.end(), Quantise(range, static_cast<float>(range.zero)));
    return QAN_SUCCESS;
}

bool SimBoard::ProducedValue(int channel, double &value) const
{
    value = Produced(*range_, present_.at(static_cast<size_t>(channel)));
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

void SimBoard::Notify(uint32_t eventBit, UINT message, Notices &out) const
{
    if (eventMask_ & eventBit)
        out.push_back({window_, message, id_});
}
