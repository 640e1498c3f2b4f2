// SPDX-License-Identifier: GPL-3.0-or-later
// What the virtual board comedi_test reads back: its analog input channel N
// reads the last code written to output channel N. And the code that an
// independent reading of its 16-bit converter expects for a value.
#pragma once

#include <comedilib.h>

#include <cmath>

// The loopback of a board, read on a handle of its own.
class Loopback {
public:
    explicit Loopback(const char *path = "/dev/comedi0") : m_dev(comedi_open(path)) {}
    ~Loopback()
    {
        if (m_dev)
            comedi_close(m_dev);
    }
    Loopback(const Loopback &) = delete;
    Loopback &operator=(const Loopback &) = delete;
    // The code last written to output channel `channel`, or -1.
    long Code(unsigned channel = 0)
    {
        lsampl_t code = 0;
        if (!m_dev)
            return -1;
        int ai = comedi_find_subdevice_by_type(m_dev, COMEDI_SUBD_AI, 0);
        if (comedi_data_read(m_dev, unsigned(ai), channel, 0, AREF_GROUND, &code) < 0)
            return -1;
        return long(code);
    }

private:
    comedi_t *m_dev;
};

// 65536 steps over the range, so that a bipolar range's zero is exact.
inline long ExpectedCode(double value, double low, double high)
{
    return std::lround((value - low) / (high - low) * 65536.0);
}
