// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated boards' clock. The hand-driven one is changed only while no
// output runs, so it needs no lock, only atomics that every board's calls may read.
#include "sim_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> gManual{false};
std::atomic<int64_t> gManualNs{0};

}  // namespace

int64_t SimRealNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t SimNowNs()
{
    return gManual ? gManualNs.load() : SimRealNowNs();
}

bool SimManualClock()
{
    return gManual;
}

void SimUseManualClock(bool on)
{
    gManualNs = 0;
    gManual = on;
}

int64_t SimAdvanceManualClock(int64_t ns)
{
    return gManualNs += ns;
}
