// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated boards' clock. The hand-driven one is changed only while no
// output runs, so it needs no lock, only atomics that every board's calls may read.
#include "sim_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> g_manual{false};
std::atomic<int64_t> g_manualNs{0};

}  // namespace

int64_t SimRealNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t SimNowNs()
{
    return g_manual ? g_manualNs.load() : SimRealNowNs();
}

bool SimManualClock()
{
    return g_manual;
}

void SimUseManualClock(bool on)
{
    g_manualNs = 0;
    g_manual = on;
}

int64_t SimAdvanceManualClock(int64_t ns)
{
    return g_manualNs += ns;
}
