// SPDX-License-Identifier: LGPL-2.1-or-later
// The checks of a read of an analog input, common to every board.
#include "board.h"

int32_t ReadInput(Board &board, int16_t channel, int16_t range, double &value)
{
    int count = board.backend->InputChannels();
    if (count == 0)
        return SetErrorText(QAN_ERR_BOARD_NO_AI, "ボード" + board.name + "にはアナログ入力がありません");
    if (channel < 0 || channel >= count)
        return SetErrorText(QAN_ERR_CHANNEL_NUMBER,
            "入力チャネル番号が範囲外です。このボードのアナログ入力は" +
                (count == 1 ? std::string("0だけです") : "0～" + std::to_string(count - 1) + "です"));
    const Range *r = FindRange(range);
    if (!r)
        return QAN_ERR_RANGE;
    return board.backend->ReadInput(channel, *r, value);
}
