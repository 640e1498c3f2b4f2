// SPDX-License-Identifier: LGPL-2.1-or-later
/*
 * qandex_sim.h: controls of the simulated board, for tests and for
 * rehearsing failures. Not part of the device library's interface: a program
 * that drives a board uses qandex.h alone. The library exports these calls
 * all the same, on purpose, so that tests and benchmarks can drive the
 * library as it ships; a library for other hardware need not have them.
 */
#ifndef QANDEX_SIM_H
#define QANDEX_SIM_H

#include <stddef.h>
#include <stdint.h>

#include "qandex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the next call of the named library function return status (which
 * should be non-zero) without doing anything else. */
QAN_API void QanSimFailNext(const char *function, int32_t status);

/* Raises a clock or conversion error on the board now, as a fault would. */
QAN_API void QanSimRaiseClockError(uint16_t id);
QAN_API void QanSimRaiseDaError(uint16_t id);

/* The log of library calls, oldest first, each as text such as
 * "QanSetAoRangeAll(1, 50)". It keeps the newest 10000. */
QAN_API size_t QanSimCallCount(void);
/* Copies call i into buffer (NUL-terminated, cut to size); returns its full length. */
QAN_API size_t QanSimCall(size_t i, char *buffer, size_t size);
QAN_API void QanSimClearCalls(void);

/* Runs every board on a clock that only QanSimAdvanceClock moves, starting
 * at 0; off returns to the real clock. Change it only while no output runs. */
QAN_API void QanSimUseManualClock(int on);
/* Moves the manual clock on and does all the output that falls due, on the
 * calling thread, before returning. */
QAN_API void QanSimAdvanceClock(uint64_t microseconds);

/* Holds a real board's feeder for that long, as a stalled process would: the
 * board's output runs dry if its buffer holds less. No effect on the
 * simulated board. */
QAN_API void QanSimStallOutput(uint16_t id, uint32_t milliseconds);

/* The value the simulated board's converter produces now, in volts or
 * milliamperes: on channel 0, or on the channel named. */
QAN_API int32_t QanSimOutputValue(uint16_t id, double *value);
QAN_API int32_t QanSimChannelOutputValue(uint16_t id, int16_t channel, double *value);

/* Waits until every capture (QANDEX_CAPTURE) has written all that was
 * produced for it and closed its target; returns 0 if timeoutMs passed first. */
QAN_API int QanSimWaitForCaptures(uint32_t timeoutMs);

/* The most output threads that have run at once on one board since the last
 * reset: 1 once output has run on the real clock, and never more. */
QAN_API int QanSimMostOutputThreads(void);

/* Gives the simulated board's stream memory a queue of that many samples
 * (1 to QAN_AO_MEMORY_SAMPLES) rather than QAN_AO_MEMORY_SAMPLES, until the
 * next QanSimReset, so that a test can stream many times its memory. */
QAN_API int32_t QanSimSetAoQueueSamples(uint16_t id, int32_t samples);
/* The instant, on the simulated boards' clock in nanoseconds, at which the
 * board's output last started: when its first scan fell due. */
QAN_API int32_t QanSimStartInstant(uint16_t id, int64_t *ns);

/* Releases every board and clears failures, the call log and the manual clock. */
QAN_API void QanSimReset(void);

#ifdef __cplusplus
}
#endif

#endif
