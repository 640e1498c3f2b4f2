// SPDX-License-Identifier: LGPL-2.1-or-later
// A board's settings as the set-up calls leave them. A `Settings{}` is every
// default, as QanResetDevice gives them (qandex.h): a reset is an assignment,
// and the board's count of channels then gives `ranges` its size.
#pragma once

#include <cstdint>
#include <vector>

#include "converter.h"
#include "qandex.h"

struct Settings {
    int16_t channels = 1;
    int16_t memoryType = 0;  // FIFO
    uint32_t eventTimes = 1;
    HWND eventWindow = nullptr;
    uint32_t eventMask = 0;             // no events
    const Range *range = FindRange(0);  // channel 0's
    std::vector<const Range *> ranges;  // each of the board's channels': `range`, for as many as it has
    int32_t repeatTimes = 1;
    float clockUs = 1000.0f;
    std::vector<float> memory;          // the output memory: a copy of the caller's samples
    bool enabled = false;               // a channel has been enabled (the backend keeps which for one channel)
    std::vector<bool> enabledChannels;  // which have been, for several channels
    // Stream memory (QAN_AO_MEMORY_STREAM): while output is stopped, `memory`
    // is the queue; AOM_QUEUE_LOW goes below queueLevel samples (0: never);
    // streamEnd marks the stream to come as ending once its queue is out.
    size_t queueLevel = 0;
    bool streamEnd = false;
};
