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
//
// Two boards' codes read at one instant differ by the time between their
// starts, give or take the time between their timers on the latest tick: a
// finer measure where both timers are on one processor's timer wheel
// (PinToOneProcessor before the triggers puts them there), and tick
// together, one after the other.
#pragma once

#include <sched.h>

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

// Runs this thread, and those it starts, on the first processor it may use.
inline bool PinToOneProcessor()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return sched_setaffinity(0, sizeof one, &one) == 0;
        }
    }
    return false;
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

// What polling two boards' loopbacks tells of their starts.
struct TwoStarts {
    Bounds first, second;
    // For each tick, the first board's code less the second's, read at one
    // instant: the microseconds from the first start to the second, give or
    // take the time between the two boards' timers on that tick when they tick
    // together (the order of the two swapping from tick to tick), up to a
    // tick off where they do not.
    std::vector<long> differences;
    // The second start less the first, within these.
    int64_t SkewLowNs() const { return second.lowNs - first.highNs; }
    int64_t SkewHighNs() const { return second.highNs - first.lowNs; }
};

// The skew from the differences, in microseconds, where the boards ticked
// together: half the ticks ran the first board's timer first and half the
// second's, so that the skew lies between the lower and the upper quartile,
// their middle the skew itself where the two timers take alike.
struct TickSkew {
    double lowUs = 0, highUs = 0;
    double MiddleUs() const { return (lowUs + highUs) / 2; }
};
inline TickSkew QuartileSkew(std::vector<long> d)
{
    TickSkew skew;
    if (d.empty())
        return skew;
    std::sort(d.begin(), d.end());
    skew.lowUs = double(d[d.size() / 4]);
    skew.highUs = double(d[d.size() * 3 / 4]);
    return skew;
}

// a - b as the nearest difference of two codes that wrap at kCodes.
inline long WrappedDifference(long a, long b)
{
    long d = ((a - b) % kCodes + kCodes) % kCodes;
    return d >= kCodes / 2 ? d - kCodes : d;
}

// The starts of two boards whose triggers came after `before`, from polling
// their loopbacks in turn for `seconds`.
inline TwoStarts PollStarts(Loopback &first, Loopback &second, Clock::time_point before, double seconds)
{
    struct Seen {
        long code = -1;
        int64_t readFromNs = 0;  // the latest read that saw it began here
    };
    TwoStarts starts;
    Loopback *loops[] = {&first, &second};
    Bounds *bounds[] = {&starts.first, &starts.second};
    Seen seen[2];
    const int64_t beforeNs = Ns(before);
    long pairFirst = -1, pairSecond = -1, lastPaired = -1;
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        // The last pair is of one instant if the first board's code held
        // from before the second's read to after it.
        bool ticked = starts.first.ticks > 0 && starts.second.ticks > 0;
        for (size_t i = 0; i < 2; ++i) {
            int64_t from = Ns(Clock::now());
            long code = loops[i]->Code();
            int64_t to = Ns(Clock::now());
            if (code < 0)
                return starts;
            if (seen[i].code >= 0 && code != seen[i].code) {
                // The scans counted to this tick, code + 1 with the wraps the
                // time since the trigger holds; a microsecond of the driver's
                // rounding either side.
                int64_t wraps = ((to - beforeNs) / 1000 - code - 1 + kCodes / 2) / kCodes;
                int64_t scansNs = (code + 1 + wraps * kCodes) * 1000;
                bounds[i]->lowNs = std::max(bounds[i]->lowNs, seen[i].readFromNs - scansNs - 1000);
                bounds[i]->highNs = std::min(bounds[i]->highNs, to - scansNs + 1000);
                ++bounds[i]->ticks;
            }
            seen[i] = {code, from};
        }
        if (ticked && seen[0].code == pairFirst && pairFirst != lastPaired) {
            starts.differences.push_back(WrappedDifference(pairFirst, pairSecond));
            lastPaired = pairFirst;
        }
        pairFirst = seen[0].code;
        pairSecond = seen[1].code;
    }
    return starts;
}

}  // namespace loopback_start
