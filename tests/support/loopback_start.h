// SPDX-License-Identifier: GPL-3.0-or-later
// When a comedi_test board's output started, on the kernel's clock, read
// through its loopback.
//
// comedi_test takes the instant of its internal trigger from the kernel's
// monotonic clock in whole microseconds, and at each tick of its timer (every
// few milliseconds) outputs the last scan then due, counting from that
// instant. A board that plays, at 1 us, a ramp whose scan k has the code
// k mod 65536 therefore shows in its loopback, from a tick at `now` on, the
// code now - start - 1. Polling the loopback, a change of code seen by a read
// that ended at h, after a read that began at g had not seen it, places that
// tick between g and h, and so the start between g - code - 1 and h - code - 1
// (steady_clock is the same monotonic clock). Over many ticks the bounds
// close in to about the time of one read.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "loopback.h"
#include "qandex.h"

namespace loopback_start {

using Clock = std::chrono::steady_clock;

constexpr long kCodes = 65536;    // comedi_test's 16 bits
constexpr float kClockUs = 1.0f;  // one code a microsecond

// One pass of the counting ramp in -10 - +10V: scan k has the code k.
inline std::vector<float> CountingRamp()
{
    std::vector<float> ramp(kCodes);
    for (long k = 0; k < kCodes; ++k)
        ramp[size_t(k)] = float(-10.0 + 20.0 * double(k) / double(kCodes));
    return ramp;
}

// Arms the board to repeat the ramp on channel 0 at 1 us until stopped.
inline int32_t ArmRamp(uint16_t id)
{
    std::vector<float> ramp = CountingRamp();
    if (int32_t s = QanResetAoMemory(id))
        return s;
    if (int32_t s = QanSetAoRangeAll(id, 0))
        return s;
    if (int32_t s = QanSetAoRepeatTimes(id, 0))
        return s;
    if (int32_t s = QanSetAoSamplingClock(id, kClockUs))
        return s;
    if (int32_t s = QanSetAoSamplingDataEx(id, int32_t(ramp.size()), ramp.data()))
        return s;
    if (int32_t s = QanEnableAo(id, 0))
        return s;
    return QanArmAo(id);
}

inline int64_t Ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Where a board's start lies on the monotonic clock, in nanoseconds, and
// from how many ticks.
struct Bounds {
    int64_t lowNs = INT64_MIN;
    int64_t highNs = INT64_MAX;
    int ticks = 0;
    bool Known() const { return ticks > 0 && lowNs <= highNs; }
    int64_t MiddleNs() const { return lowNs / 2 + highNs / 2; }
};

// The start of each board behind `loops`, whose trigger came after
// `before`, from polling every loopback in turn for `seconds`.
inline std::vector<Bounds> StartInstants(const std::vector<Loopback *> &loops, Clock::time_point before, double seconds)
{
    struct Seen {
        long code = -1;
        int64_t readFromNs = 0;  // the latest read that saw it began here
    };
    std::vector<Bounds> bounds(loops.size());
    std::vector<Seen> seen(loops.size());
    const int64_t beforeNs = Ns(before);
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        for (size_t i = 0; i < loops.size(); ++i) {
            int64_t from = Ns(Clock::now());
            long code = loops[i]->Code();
            int64_t to = Ns(Clock::now());
            if (code < 0)
                return bounds;
            if (seen[i].code >= 0 && code != seen[i].code) {
                // The scans counted to this tick, code + 1 with the wraps the
                // time since the trigger holds; a microsecond of the driver's
                // rounding either side.
                int64_t wraps = ((to - beforeNs) / 1000 - code - 1 + kCodes / 2) / kCodes;
                int64_t scansNs = (code + 1 + wraps * kCodes) * 1000;
                bounds[i].lowNs = std::max(bounds[i].lowNs, seen[i].readFromNs - scansNs - 1000);
                bounds[i].highNs = std::min(bounds[i].highNs, to - scansNs + 1000);
                ++bounds[i].ticks;
            }
            seen[i] = {code, from};
        }
    }
    return bounds;
}

}  // namespace loopback_start
