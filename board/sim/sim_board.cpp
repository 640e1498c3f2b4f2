// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated board as a backend of the library: its converter and engine.
#include "sim_board.h"

int32_t SimBoard::Reset(Board &board)
{
    board.repeatCount = 0;
    board.code = Quantise(*board.range, static_cast<float>(board.range->zero));
    return QAN_SUCCESS;
}

int32_t SimBoard::SetRange(Board &board, const Range &range)
{
    board.code = Quantise(range, static_cast<float>(range.zero));
    return QAN_SUCCESS;
}

void SimBoard::AwaitIdle(Board &board, std::unique_lock<std::mutex> &hold)
{
    AwaitNoWorker(board, hold);
}

int32_t SimBoard::Start(Library &lib, Board &board, std::unique_lock<std::mutex> &, Notices &out)
{
    return StartOutput(lib, board, out);
}

void SimBoard::Stop(Board &board, std::unique_lock<std::mutex> &hold)
{
    StopOutput(board, hold);
}
