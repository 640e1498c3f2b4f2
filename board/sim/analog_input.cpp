// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board's analog inputs: input c reads what output c holds,
// through the board's analog model, as an ideal voltmeter would.
#include "sim_board.h"

void SimBoard::SetAnalogModel(const AnalogModel &model)
{
    m_model = model;
    m_noise.seed(model.seed);
}

int32_t SimBoard::ReadInput(int channel, const Range &, double &value)
{
    size_t c = static_cast<size_t>(channel);
    value = m_model.NoisyValue(*m_ranges.at(c), m_present.at(c), m_noise);
    return QAN_SUCCESS;
}
