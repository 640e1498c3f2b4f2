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

/* The capture that QANDEX_CAPTURE names (its form is in the README):
 * one line a produced sample, "value,index,due_us,code", with the channel
 * in a fifth column for a board of several channels. Several boards may
 * capture to one target at once, from one process or from several: each
 * write holds the target's lock (flock) and is of whole lines, to a FIFO
 * at most PIPE_BUF bytes at a time, so that no line is torn, and a file's
 * QANDEX_CAPTURE_LIMIT counts every writer's bytes. While another board
 * writes to the target too, a board's lines name it: "value,index,due_us,
 * code,channel,board", the channel then there for a board of one channel
 * too, and a gap line ends ", board NAME". */

/* Waits until every capture (QANDEX_CAPTURE) has written all that was
 * produced for it and closed its target; returns 0 if timeoutMs passed first. */
QAN_API int QanSimWaitForCaptures(uint32_t timeoutMs);

/* ---- A capture of the caller's own ------------------------------------ */
/* A program that checks what a simulated board produced takes its capture in
 * its own process: a sink that the board's capture thread hands blocks of
 * produced samples, whatever QANDEX_CAPTURE and QANDEX_CAPTURE_LIMIT hold.
 * Nothing goes to a file for it, so nothing is left behind when the process
 * dies, and another process's capture to the same QANDEX_CAPTURE never meets
 * it. A capture that QANDEX_CAPTURE names is still written beside it.
 *
 * An output hands its sink, in order: one BEGIN, SAMPLES blocks and LOST runs
 * in the order of their samples' indices, and one END, which comes also after
 * an output stopped early or failed to start. A sink that falls more than
 * about a second behind (a million samples) loses the oldest not yet handed
 * over: they come as one LOST run in their place. Samples are counted flat
 * over an output, scan by scan: index k is channel k % channels of scan
 * k / channels, due at (k / channels) * periodUs from the start. */
#define QAN_SIM_CAPTURE_BEGIN 1   /* an output starts: channels and periodUs are set */
#define QAN_SIM_CAPTURE_SAMPLES 2 /* count samples from index first, their codes in codes */
#define QAN_SIM_CAPTURE_LOST 3    /* count samples from index first were lost unseen */
#define QAN_SIM_CAPTURE_END 4     /* the output has ended; count is every sample it produced */

typedef struct QanSimCaptureBlock {
    int32_t kind;          /* QAN_SIM_CAPTURE_ */
    int32_t channels;      /* the channels of a scan */
    double periodUs;       /* the sampling clock period the board keeps */
    uint64_t first;        /* SAMPLES, LOST: the index of the first sample */
    uint64_t count;        /* SAMPLES, LOST: how many; END: the samples produced in all */
    const uint16_t *codes; /* SAMPLES: their converter codes; valid during the call only */
} QanSimCaptureBlock;

typedef void (*QanSimCaptureSink)(void *context, const QanSimCaptureBlock *block);

/* Hands the captures of the board's next outputs to sink, with context, until
 * QanResetDevice or QanExit, or until it is called again (a null sink ends it).
 * The sink runs on the board's capture thread, no lock of the library held;
 * it must not call the library, and context must live until the END of the
 * last output it was given. Needs output stopped (QAN_ERR_BUSY); a board with
 * no capture (a real one) refuses it with QAN_ERR_DEVICE_NAME. */
QAN_API int32_t QanSimCaptureTo(uint16_t id, QanSimCaptureSink sink, void *context);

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
