// SPDX-License-Identifier: LGPL-2.1-or-later
/*
 * qandex.h: the analog I/O device library, analog output part.
 *
 * One library call per operation, each returning a status: 0 on success,
 * otherwise one of the QAN_ERR_ codes below, which QanGetErrorString turns
 * into text. Calls are synchronous; output itself runs in the library's own
 * time once QanStartAo has returned, and the library reports on it by
 * posting window messages to the window named with QanSetAoEvent.
 *
 * Calls may come from several threads at once; each takes effect whole, in
 * some order. A board runs one output at a time: a start that meets a stop
 * on another thread still ending the last output waits for it, and a stop
 * returns once the output has ended. Calls on different boards do not wait
 * for one another: a long call on one board (setting or starting a full
 * output memory) holds up neither the calls on another board nor its output.
 *
 * A board is opened by name with QanInit, which writes its device id; every
 * other call takes that id first. Ids are never 0 and never 0xFFFF, so a
 * caller may hold either as "no board". An id that was never issued, or
 * whose board has been released with QanExit, is refused with
 * QAN_ERR_DEVICE_ID.
 *
 * Pointers: every address argument must be non-null (QAN_ERR_NULL_POINTER
 * otherwise). The library never keeps a caller's pointer after a call
 * returns: QanSetAoSamplingDataEx copies the samples.
 *
 * Boards: "QAN000" names the simulated board (see qandex_sim.h for its
 * controls and the README for the environment variables it reads);
 * "comedi0" or "/dev/comedi0", and so on for comediN, names a real board
 * through its Linux comedi driver: its first analog output, on the
 * channels that QanEnableAo names. A real board refuses what it cannot do
 * at the call that asks for it, with the QAN_ERR_BOARD_ statuses below,
 * whose texts say what the board offers.
 *
 * Channels: a board outputs on one channel by default, or on several at
 * once. QanSetAoChannels(id, n) takes n from 1 to the board's count
 * (QanGetAoChannelCount). With one channel, QanEnableAo names the channel
 * output is on, any of the board's (the last one named). With n channels,
 * output is on channels 0 to n-1: QanEnableAo enables each of them (once
 * or again, alike), refuses a channel from n on with QAN_ERR_CHANNEL_NUMBER,
 * and a start needs every one of them enabled (QAN_ERR_NO_CHANNEL). The
 * samples are then interleaved scan by scan: channel 0, 1, ..., n-1 of the
 * first scan, then those of the second, so that their count is a multiple
 * of n (QAN_ERR_SAMPLE_COUNT otherwise, at QanSetAoSamplingDataEx or at the
 * start if n changed since). One tick of the sampling clock outputs one
 * scan, every channel of it at the same time; a pass is count / n scans, and
 * the repeat count counts passes. A stop or the end of output leaves each
 * channel at its last value.
 *
 * Ranges: each channel converts in a range of its own. QanSetAoRangeAll
 * sets every channel's range and returns every channel to its zero;
 * QanSetAoRange sets one channel's and returns that channel to its zero. A
 * reset and a release return every channel to range 0 at its zero. A real
 * board puts each channel's range in its comedi channel list.
 *
 * Memory: FIFO (0) and ring (1) memory output alike, as they always have:
 * the samples set before the start, repeated as QanSetAoRepeatTimes says;
 * samples set while output runs are refused (QAN_ERR_BUSY). Streaming has a
 * memory type of its own, stream (3), so that no caller of the other two
 * sees anything new; its number is 3, for 2 has always been refused and
 * stays so for the programs that know that. In stream memory the output
 * memory is a queue of at most QAN_AO_MEMORY_SAMPLES samples: QanSetAoSamplingDataEx appends to it,
 * before the start and while output runs, and output plays what is queued,
 * once, in order, whatever the repeat count. A set-data that does not fit
 * in the queue's room is refused whole with QAN_ERR_QUEUE_FULL and nothing
 * of it is queued; QanGetAoQueueRoom tells the room, and QanSetAoQueueLevel
 * asks for AOM_QUEUE_LOW once the queue falls below a level. When the queue
 * runs dry while a scan is due, that is an underrun: output stops there, at
 * once, with the last scan output held, and AOM_UNDERRUN is posted with the
 * index of the scan that found the queue dry (counted from 0 at the start;
 * for one channel the sample's index) in lParam; QanGetAoStreamStatus tells
 * it too. A stream that is meant to end says so with QanEndAoStream: once
 * what is queued is out, output ends with AOM_OUTPUT_END rather than an
 * underrun. A stop, a reset and a change of memory type to or from stream
 * discard what is queued. A real board's feeder writes the queue to the
 * driver's buffer; the driver's report that the buffer ran dry is the
 * underrun, at the scan after the last one written. An underrun has a message of its own rather than
 * AOM_CLOCK_ERROR, which keeps its meaning (falling behind real time; on a
 * real board in FIFO or ring memory, a buffer that ran dry).
 */
#ifndef QANDEX_H
#define QANDEX_H

#include <stdint.h>

#include "win_def.h"

/* Marks what the library exports; everything else in it is hidden. A program
 * that includes this header sees plain declarations. */
#if defined(QANDEX_BUILD) && defined(__GNUC__)
#define QAN_API __attribute__((visibility("default")))
#else
#define QAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses -------------------------------------------------------- */

#define QAN_SUCCESS 0
#define QAN_ERR_DEVICE_NAME 10001    /* no board of that name, or an empty or null name */
#define QAN_ERR_DEVICE_ID 10002      /* an id the library did not issue, or a released one */
#define QAN_ERR_NULL_POINTER 10003   /* an address argument is null */
#define QAN_ERR_CHANNELS 10004       /* a channel count below 1 or above the board's */
#define QAN_ERR_MEMORY_TYPE 10005    /* a memory type other than FIFO (0), ring (1) or stream (3) */
#define QAN_ERR_EVENT_TIMES 10006    /* event sampling times below 1 */
#define QAN_ERR_EVENT_MASK 10007     /* event mask bits that select no event */
#define QAN_ERR_RANGE 10008          /* a range code outside the table below */
#define QAN_ERR_REPEAT_TIMES 10009   /* a negative repeat count */
#define QAN_ERR_CLOCK 10010          /* a clock period not finite or outside 1 to 1e7 us */
#define QAN_ERR_SAMPLE_COUNT 10011   /* a sample count below 1, above QAN_AO_MEMORY_SAMPLES, or not whole scans */
#define QAN_ERR_CHANNEL_NUMBER 10012 /* a channel the board does not have, or not among 0 to n-1 */
#define QAN_ERR_BUSY 10013           /* the call needs output stopped, and it is running */
#define QAN_ERR_NO_DATA 10014        /* start with no samples set */
#define QAN_ERR_NO_CHANNEL 10015     /* start with no channel enabled, or not each of 0 to n-1 */
#define QAN_ERR_NO_MEMORY 10016      /* the library could not allocate memory */
/* Statuses of a real board; the text of the latest one tells what the board offers. */
#define QAN_ERR_BOARD_RANGE 10017    /* a range the board does not offer */
#define QAN_ERR_BOARD_CLOCK 10018    /* a clock period the board cannot keep to within 0.01 % */
#define QAN_ERR_BOARD_NO_AO 10019    /* the board has no analog output */
#define QAN_ERR_BOARD_NO_CLOCK 10020 /* its analog output cannot run on a sampling clock */
#define QAN_ERR_BOARD_LENGTH 10021   /* an output of more samples than the board can count */
#define QAN_ERR_BOARD_DRIVER 10022   /* the board's driver failed; the text has its message */
#define QAN_ERR_QUEUE_FULL 10023     /* stream memory: the samples do not fit in the queue's room */
#define QAN_ERR_NOT_ARMED 10024      /* a trigger for a board that is not armed */
#define QAN_ERR_BOARD_NO_AI 10025    /* the board has no analog input */

/* ---- Limits of the simulated board ----------------------------------- */
/* A real board has its own channels, codes, ranges and clock; the library's
 * checks of memory size and clock period still apply to it. */

#define QAN_AO_CHANNELS 1              /* unless QANDEX_BOARDS gives the board more */
#define QAN_AO_MEMORY_SAMPLES 67108864 /* 64 Mi samples of output memory */
#define QAN_AO_CLOCK_MIN_US 1.0f
#define QAN_AO_CLOCK_MAX_US 1.0e7f
#define QAN_AO_FIFO_SAMPLES 65536 /* falling behind by more samples (65536 / n scans) is a clock error */

/* ---- Memory types (QanSetAoMemoryType) -------------------------------- */
#define QAN_AO_MEMORY_FIFO 0
#define QAN_AO_MEMORY_RING 1
#define QAN_AO_MEMORY_STREAM 3 /* the samples queued, once, in order (see Memory above) */

/* ---- Output ranges (QanSetAoRangeAll, QanSetAoRange) ----------------- */
/*  0 to 14   bipolar: +-10, 5, 2.5, 1.25, 1, 0.625, 0.5, 0.3125, 0.25,
 *            0.125, 0.1, 0.05, 0.025, 0.0125, 0.01 V
 *  50 to 62  unipolar 0 to: 10, 5, 4.095, 2.5, 1.25, 1, 0.5, 0.25, 0.1,
 *            0.05, 0.025, 0.0125, 0.01 V
 *  100       0 to 20 mA;  101  4 to 20 mA;  150  1 to 5 V
 * The converter has 16-bit codes: code c produces low + c * (high - low) /
 * 65536, for c from 0 to 65535, so that a bipolar range's zero is exact. A
 * sample takes the nearest code; one outside the range (an infinite one
 * included) is clamped to the nearer end; a NaN sample gives the range's zero
 * and raises a conversion error. The range's zero is 0 V or 0 mA where the
 * range holds it, else its lower end (4 mA, 1 V). After a stop or the end of
 * output the converter holds its last value; a reset, a range change and a
 * release return it to the range's zero. A board starts at range 0. */

/* ---- Events (QanSetAoEvent) ------------------------------------------ */

#define AO_EVENT_OUTPUT_END 0x00000020   /* selects AOM_OUTPUT_END */
#define AO_EVENT_OUTPUT_START 0x00000040 /* selects AOM_OUTPUT_START */
#define AO_EVENT_REPEAT_END 0x00000080   /* selects AOM_REPEAT_COUNT */
#define AO_EVENT_CLOCK_ERROR 0x00020000  /* selects AOM_CLOCK_ERROR */
#define AO_EVENT_DA_ERROR 0x00040000     /* selects AOM_DA_ERROR */
#define AO_EVENT_UNDERRUN 0x00080000     /* selects AOM_UNDERRUN */
#define AO_EVENT_QUEUE_LOW 0x00100000    /* selects AOM_QUEUE_LOW */
#define AO_EVENT_MASK (AO_EVENT_OUTPUT_END | AO_EVENT_REPEAT_END | AO_EVENT_CLOCK_ERROR | AO_EVENT_DA_ERROR)

/* Messages posted to the event window; wParam holds the device id, lParam 0
 * (AOM_UNDERRUN: the scan's index).
 * While one message of a kind is still waiting in the window's queue, the
 * board posts no second one of that kind: a window that handles the message
 * sees the latest state (QanGetAoRepeatCount reads the count as it is then). */
#define AOM_OUTPUT_END 0x1022   /* the last pass of a finite output has ended */
#define AOM_REPEAT_COUNT 0x1023 /* a pass has completed; the count went up */
#define AOM_OUTPUT_START 0x1024 /* output has started */
/* output fell behind real time by more than the FIFO; a real board's buffer
 * ran dry, and its output has stopped */
#define AOM_CLOCK_ERROR 0x1025
/* the converter met a fault (a NaN sample); on a real board also a driver
 * failure, which stops its output */
#define AOM_DA_ERROR 0x1026
/* stream memory: the queue ran dry; output has stopped (lParam: the scan) */
#define AOM_UNDERRUN 0x1027
/* stream memory: the queue fell below the level set */
#define AOM_QUEUE_LOW 0x1028

/* ---- Set-up ---------------------------------------------------------- */

/* Opens the board named deviceName and writes its id to *id. Opening a board
 * that is open already succeeds and writes the same id again. */
QAN_API int32_t QanInit(const char *deviceName, uint16_t *id);
/* Stops output and clears what the last output left pending. */
QAN_API int32_t QanResetProcess(uint16_t id);
/* Stops output and returns every setting to its default: 1 channel, FIFO
 * memory, event sampling times 1, no events, range 0, repeat times 1, clock
 * 1000 us, no samples, no channel enabled, converter at the range's zero. */
QAN_API int32_t QanResetDevice(uint16_t id);
/* The channels output is on at once, 1 to the board's count (see Channels above). */
QAN_API int32_t QanSetAoChannels(uint16_t id, int16_t channels);
/* Writes the board's count of analog output channels, numbered from 0. */
QAN_API int32_t QanGetAoChannelCount(uint16_t id, int16_t *channels);
/* 0: FIFO, 1: ring, output alike; 3: stream (see Memory above). */
QAN_API int32_t QanSetAoMemoryType(uint16_t id, int16_t memoryType);
/* Samples between sampling events, 1 or more; the simulated board has none to raise. */
QAN_API int32_t QanSetAoEventSamplingTimes(uint16_t id, uint32_t times);
/* Names the window that receives the messages that eventMask selects; a
 * null window with mask 0 sends none. */
QAN_API int32_t QanSetAoEvent(uint16_t id, HWND hWnd, uint32_t eventMask);
/* Sets the range of every channel (see Ranges above). */
QAN_API int32_t QanSetAoRangeAll(uint16_t id, int16_t range);
/* Sets the range of one channel, any of the board's (QAN_ERR_CHANNEL_NUMBER
 * otherwise); the others keep theirs. */
QAN_API int32_t QanSetAoRange(uint16_t id, int16_t channel, int16_t range);
/* Stops output, returns it to the range's zero and releases the board; its
 * id is no longer valid. If the output cannot be returned to zero (a real
 * board's driver fails, for example while another process holds the board),
 * the board is released all the same and the call returns that failure's
 * status, whose text says what the driver said. */
QAN_API int32_t QanExit(uint16_t id);

/* ---- Output ---------------------------------------------------------- */
/* The calls that change what is output need output stopped (QAN_ERR_BUSY). */

/* Clears the output memory (in stream memory, the queue). */
QAN_API int32_t QanResetAoMemory(uint16_t id);
/* 0: repeat until stopped; n: stop after n passes. */
QAN_API int32_t QanSetAoRepeatTimes(uint16_t id, int32_t repeatTimes);
/* The sampling clock period in microseconds. */
QAN_API int32_t QanSetAoSamplingClock(uint16_t id, float periodUs);
/* Copies count samples into the output memory, interleaved scan by scan for
 * several channels; the caller keeps its array. In stream memory it appends
 * them to the queue, also while output runs, or refuses them all with
 * QAN_ERR_QUEUE_FULL. */
QAN_API int32_t QanSetAoSamplingDataEx(uint16_t id, int32_t count, const float *samples);
/* Enables output on the channel (see Channels above). */
QAN_API int32_t QanEnableAo(uint16_t id, int16_t channel);
/* Starts output and returns at once; needs samples and an enabled channel. */
QAN_API int32_t QanStartAo(uint16_t id);
/* Stops output; succeeds also when none is running. */
QAN_API int32_t QanStopAo(uint16_t id);
/* The number of passes completed since the last start (0 until the first). */
QAN_API int32_t QanGetAoRepeatCount(uint16_t id, int32_t *count);

/* ---- Streaming (stream memory, see Memory above) --------------------- */

/* Writes the samples the output memory has room for now: in stream memory
 * the queue's free room, which a set-data of that many samples fits;
 * otherwise QAN_AO_MEMORY_SAMPLES. */
QAN_API int32_t QanGetAoQueueRoom(uint16_t id, int32_t *samples);
/* Posts AOM_QUEUE_LOW (if AO_EVENT_QUEUE_LOW is selected) once the queue
 * holds fewer than samples while output runs; again after each set-data
 * that follows. 0, the default, posts none. May be called while output runs. */
QAN_API int32_t QanSetAoQueueLevel(uint16_t id, uint32_t samples);
/* No samples follow those queued: output ends with AOM_OUTPUT_END once they
 * are out. Before the start it marks the stream to come; a start clears it. */
QAN_API int32_t QanEndAoStream(uint16_t id);
/* Writes the scans output since the last start, and the index of the scan
 * at which the queue ran dry, or -1 if it has not. */
QAN_API int32_t QanGetAoStreamStatus(uint16_t id, int64_t *scans, int64_t *underrun);

/* ---- Starting boards together ---------------------------------------- */
/* A board is armed with QanArmAo: everything a start does and checks is
 * done (a real board's command is set up and its buffer primed), but its
 * first scan waits for a trigger. While armed it counts as running (calls
 * that need output stopped are refused with QAN_ERR_BUSY; QanStopAo disarms
 * it). QanTriggerAoBoards starts several armed boards by one call, each on
 * its own clock: on the simulated boards their first scans fall due at the
 * same instant of the library's clock; a real board's command is started
 * by its internal trigger (comedi's TRIG_INT), board after board as quickly
 * as the driver allows, every one of them primed before the first. */

/* Arms the board's output (see above); the same checks and statuses as QanStartAo. */
QAN_API int32_t QanArmAo(uint16_t id);
/* Starts an armed board's output now: the software start trigger of one
 * board. QAN_ERR_NOT_ARMED if it is not armed. */
QAN_API int32_t QanTriggerAo(uint16_t id);
/* Starts count armed boards together (count from 1 to 64, no id twice).
 * Checks every one first: an id that names no open board or one not armed
 * refuses the call (QAN_ERR_DEVICE_ID, QAN_ERR_NOT_ARMED) with none started. */
QAN_API int32_t QanTriggerAoBoards(const uint16_t *ids, int32_t count);

/* ---- Analog input ---------------------------------------------------- */
/* A board's analog inputs read what is at them, in volts or milliamperes, in
 * one of the ranges of the table above that the board's inputs offer; a real
 * board refuses one it lacks with QAN_ERR_BOARD_RANGE, whose text lists its
 * input ranges. A comedi board reads its first analog input subdevice, and
 * converts the code with the driver's own range table, maxdata + 1 steps
 * over the range as its output takes them, so that a loopback reads back
 * exactly what was output. The simulated board has as many inputs as output
 * channels, input c reading output c through the board's analog model
 * (QANDEX_ANALOG, see the README): its true output, with the model's errors
 * and noise, exactly the ideal value of the code where no model is set. Its
 * inputs take every range of the table and read the value as it is, neither
 * clipped nor stepped. Reading does not wait for output, which may run. */

/* Writes the board's count of analog input channels, numbered from 0; 0 for
 * a board that has none. */
QAN_API int32_t QanGetAiChannelCount(uint16_t id, int16_t *channels);
/* Reads input channel `channel` once, in the range with that code, into
 * *value. A channel the board does not have is QAN_ERR_CHANNEL_NUMBER, a
 * board with no input QAN_ERR_BOARD_NO_AI. */
QAN_API int32_t QanReadAi(uint16_t id, int16_t channel, int16_t range, double *value);

/* ---- Errors ---------------------------------------------------------- */

/* Writes the text for code, NUL-terminated and at most 255 bytes, into the
 * 256-byte buffer; a code the library does not know gets a text too. For a
 * QAN_ERR_BOARD_ status, and for QAN_ERR_CHANNELS and QAN_ERR_CHANNEL_NUMBER,
 * whose texts name the channels a board has, the text is that of its latest
 * occurrence on the calling thread: each thread keeps its own, so ask on the
 * thread that got the status, and no call on another thread changes it. */
QAN_API int32_t QanGetErrorString(int32_t code, char *buffer);

#ifdef __cplusplus
}
#endif

#endif
