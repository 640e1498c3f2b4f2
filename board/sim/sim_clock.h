// SPDX-License-Identifier: LGPL-2.1-or-later
// The clock the simulated boards keep time by: the monotonic clock, or the
// one the tests move by hand (qandex_sim.h), which all boards share.
#pragma once

#include <cstdint>

// Nanoseconds on the clock in use.
int64_t SimNowNs();
// The monotonic clock's nanoseconds, whichever clock is in use.
int64_t SimRealNowNs();
bool SimManualClock();
// Turns the hand-driven clock on, at 0, or off.
void SimUseManualClock(bool on);
// Moves the hand-driven clock on; returns its new time.
int64_t SimAdvanceManualClock(int64_t ns);
