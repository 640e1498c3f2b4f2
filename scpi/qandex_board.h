// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's board through the device library: one channel of the
// board named, set up as the console sets it up, its notifications counted.
#pragma once

#include <memory>

#include "output_board.h"

class BoardEvents;

class QandexBoard : public OutputBoard {
public:
    QandexBoard();
    ~QandexBoard() override;
    // Opens the board; false with the failure otherwise.
    bool Open(const std::string &device, int channel, BoardFailure &failure);
    // Stops the output and releases the board, or leaves the output as it is.
    void Close(bool keepOutput);
    uint16_t Id() const { return m_id; }

    std::string Name() const override { return m_device; }
    bool Start(const Playback &playback, int &range, BoardFailure &failure) override;
    bool StopAtZero(BoardFailure &failure) override;
    BoardState Poll() override;

private:
    bool Call(const char *function, int32_t status, BoardFailure &failure);

    std::unique_ptr<BoardEvents> m_events;
    std::string m_device;
    int m_channel = 0;
    uint16_t m_id = 0;
    bool m_open = false;
    bool m_real = false;  // a comedi board, whose output stops at a clock or driver error
    bool m_started = false;
    int64_t m_endsAtStart = 0, m_errorsAtStart = 0;
};
