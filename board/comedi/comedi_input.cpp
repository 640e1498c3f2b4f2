// SPDX-License-Identifier: LGPL-2.1-or-later
// A comedi board's analog input: its first analog input subdevice, read one
// sample at a time in the range of the driver's table that the library's
// range names.
#include <comedilib.h>

#include <cmath>
#include <cstdio>

#include "comedi_board.h"
#include "error_text.h"

// Looks the subdevice up on every call and turns each failure, no such subdevice or a failed
// channel query, into 0 channels.
int ComediBoard::InputChannels() const
{
    int ai = comedi_find_subdevice_by_type(m_dev, COMEDI_SUBD_AI, 0);
    if (ai < 0)
        return 0;
    int n = comedi_get_n_channels(m_dev, static_cast<unsigned>(ai));
    return n > 0 ? n : 0;
}

// Walks the driver's range table for this channel and reads one sample in the first entry that
// matches the requested range. Entries that don't match are collected for the error text. The
// value is written only on success.
int32_t ComediBoard::ReadInput(int channel, const Range &range, double &value)
{
    int found = comedi_find_subdevice_by_type(m_dev, COMEDI_SUBD_AI, 0);
    if (found < 0)
        return SetErrorText(QAN_ERR_BOARD_NO_AI, m_path + "にはアナログ入力がありません");
    const unsigned ai = static_cast<unsigned>(found), chan = static_cast<unsigned>(channel);
    const unsigned unit = IsCurrent(range) ? UNIT_mA : UNIT_volt;
    const double span = range.high - range.low;
    int n = comedi_get_n_ranges(m_dev, ai, chan);
    if (n < 0)
        return DriverError("comedi_get_n_ranges");
    std::string offered;
    for (int i = 0; i < n; ++i) {
        const comedi_range *r = comedi_get_range(m_dev, ai, chan, static_cast<unsigned>(i));
        if (!r || r->unit == UNIT_none)
            continue;
        // Each end may differ by 1e-4 of the requested span: for -10 to 10 V that is 2 mV, so an
        // entry ending at 9.999 V still matches.
        if (r->unit != unit || std::fabs(r->min - range.low) > 1e-4 * span ||
            std::fabs(r->max - range.high) > 1e-4 * span) {
            char label[64];
            std::snprintf(label, sizeof label, "%g - %+g%s", r->min, r->max, r->unit == UNIT_mA ? "mA" : "V");
            offered += (offered.empty() ? "" : ", ") + std::string(label);
            continue;
        }
        lsampl_t data = 0;
        if (comedi_data_read(m_dev, ai, chan, static_cast<unsigned>(i), AREF_GROUND, &data) < 0)
            return DriverError("comedi_data_read");
        // maxdata + 1 steps over the range, as the output's codes are.
        double steps = static_cast<double>(comedi_get_maxdata(m_dev, ai, chan)) + 1.0;
        // With a maxdata of 65535 on -10 to 10 V a step is 20/65536 V, so code 32768 reads exactly
        // 0 V and code 65535 about 9.9997 V, one step below the top.
        value = r->min + static_cast<double>(data) * ((r->max - r->min) / steps);
        return QAN_SUCCESS;
    }
    // Nothing was collected when the table is empty or its entries all lack a unit.
    if (offered.empty())
        return SetErrorText(QAN_ERR_BOARD_RANGE, "このボードのアナログ入力には電圧・電流のレンジがありません");
    return SetErrorText(QAN_ERR_BOARD_RANGE, "このボードのアナログ入力にないレンジです。入力のレンジ: " + offered);
}
