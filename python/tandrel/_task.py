# SPDX-License-Identifier: GPL-3.0-or-later
"""One output on a board: its samples, its start and stop, its events and
its check."""

from __future__ import annotations

import asyncio
import threading
import time
from collections.abc import Callable, Iterator, Sequence
from typing import TYPE_CHECKING, Any, Final

import numpy as np
import numpy.typing as npt

from . import _qandex
from ._errors import CallbackError, Timeout, VerifyError
from ._events import Event, EventKind, EventLog, EventThread, kind_of

if TYPE_CHECKING:
    from ._board import Board

#: ``task.start(repeat=FOREVER)`` repeats the waveform until ``stop()``.
FOREVER: Final = 0

EventCallback = Callable[[Event], object]


class Task:
    """An output on a board, made by ``Board.output``.

    The order is ``write`` then ``start``: nothing starts on its own. A
    task ends with ``close()`` (or a ``with`` block, or a new
    ``board.output``, or the board's close), which stops the output; after
    it no callback runs.
    """

    def __init__(
        self,
        board: Board,
        device: _qandex.Device,
        channels: Sequence[int],
        range_code: int,
        clock_us: float,
        verify: bool,
        tolerance_lsb: float,
        stream: bool = False,
    ) -> None:
        self._board = board
        self._device = device
        self._channels = list(channels)
        self._range_code = range_code
        self._clock_us = clock_us
        self._verify = verify
        self._tolerance_lsb = tolerance_lsb
        if stream and verify:
            raise VerifyError("verify checks an output of the board's memory, not a stream")
        self._window = _qandex.EventWindow()
        self._log = EventLog()
        self._callbacks: list[EventCallback] = []
        self._callback_error: BaseException | None = None
        self._lock = threading.Lock()
        self._done = threading.Event()
        self._done.set()
        self._async_waiters: list[Callable[[], None]] = []
        self._finished = True
        self._closed = False
        self._started_at = 0.0
        self._repeat = 1
        self._samples: npt.NDArray[np.float32] | None = None
        self._scans = 0
        self._verify_run: _qandex.VerifyRun | None = None  # made ahead for the next start
        self._running_check: _qandex.VerifyRun | None = None  # that of the output running
        self._verification: dict[str, Any] | None = None
        try:
            memory = _qandex.MEMORY_STREAM if stream else _qandex.MEMORY_RING
            device.setup(self._channels, range_code, clock_us, memory, self._window)
            if verify:
                # Made now, so that an output that cannot be checked is refused before it runs.
                self._verify_run = self._new_verify_run()
        except BaseException:
            self._window.close()
            raise
        self._events = EventThread(self._window, self._on_message)

    # ---- samples, start and stop -------------------------------------

    @property
    def channels(self) -> list[int]:
        """The channels the output is on."""
        return list(self._channels)

    def write(self, samples: npt.ArrayLike) -> None:
        """Puts the samples into the board's output memory (output stopped).

        ``samples`` is an array of shape ``(n,)`` for one channel or
        ``(n, channels)`` for several, in volts (or mA for the current
        ranges). A C-ordered float32 array goes to the library as it is,
        without a copy; float64 and other numbers are narrowed to float32 as
        the library narrows them (to the nearest); a list is taken too. The
        library copies the samples: the array may change or go afterwards.
        With ``stream=True`` the samples join the queue, also while the
        output runs, or raise ``QueueFullError`` with none queued.
        """
        self._check_open()
        array = np.asarray(samples, dtype=np.float32, order="C")
        n = len(self._channels)
        if array.ndim == 1 and n > 1:
            raise ValueError(f"{n} channels take an array of shape (n, {n}), not {array.shape}")
        if array.ndim == 2 and array.shape[1] != n:
            raise ValueError(f"an array of {array.shape[1]} columns for {n} channels")
        if array.ndim not in (1, 2):
            raise ValueError(f"samples of shape {array.shape}: (n,) or (n, channels) is taken")
        self._device.write(array.reshape(-1))
        # Kept for the check, as written: a copy, since the caller may change its array.
        self._samples = array.reshape(-1).copy() if self._verify else None
        self._scans = array.shape[0]

    def start(self, repeat: int = 1) -> None:
        """Starts the output and returns at once.

        One finite pass unless asked otherwise: ``repeat=n`` outputs n
        passes, ``repeat=tandrel.FOREVER`` repeats until ``stop()``. A task
        may be started again once its output has ended. A stream plays what
        is queued once, whatever ``repeat`` says.
        """
        self._begin(repeat)
        try:
            self._device.start(repeat)
        except BaseException:
            self._finish(stopped_early=True, ran=False)
            raise

    def _begin(self, repeat: int) -> None:
        self._check_open()
        verify_run = None
        if self._verify:
            verify_run = self._verify_run or self._new_verify_run()
            self._verify_run = None
        with self._lock:
            self._done.clear()
            self._finished = False
            self._verification = None
            self._callback_error = None
            self._repeat = repeat
            self._started_at = time.monotonic()
            self._log.restart()
            self._running_check = verify_run
        if verify_run is not None and self._samples is not None:
            verify_run.starting(self._device, self._samples, self._scans)

    def stop(self) -> None:
        """Stops the output; returns once it has stopped. Harmless when none runs."""
        self._check_open()
        self._device.stop()
        self._finish(stopped_early=True)

    @property
    def room(self) -> int:
        """The samples the output memory takes now: a stream's free room in its queue."""
        self._check_open()
        return self._device.queue_room()

    def set_queue_level(self, samples: int) -> None:
        """A stream reports ``QUEUE_LOW`` once its queue holds fewer samples than this (0: never)."""
        self._check_open()
        self._device.set_queue_level(samples)

    def end_stream(self) -> None:
        """No samples follow those queued: the stream ends (its ``END`` event) once they are out."""
        self._check_open()
        self._device.end_stream()

    @property
    def stream_status(self) -> tuple[int, int]:
        """A stream's scans output since the start, and the scan that found its queue dry (-1 for none)."""
        self._check_open()
        return self._device.stream_status()

    @property
    def passes_done(self) -> int:
        """Passes completed since the last start."""
        self._check_open()
        return self._device.passes_done()

    @property
    def done(self) -> bool:
        """True once the output has ended (or was never started)."""
        return self._done.is_set()

    def wait_until_done(self, timeout: float | None = None) -> None:
        """Waits for the output to end, with the GIL released, so that other
        Python threads run meanwhile.

        Raises ``tandrel.Timeout`` if ``timeout`` seconds pass first (the
        output goes on), and ``tandrel.CallbackError`` if an ``on_event``
        callback raised during the output. With ``repeat=FOREVER`` it
        returns only once another thread (or a callback) stops the output.
        """
        if threading.current_thread() is self._events.thread:
            raise RuntimeError("wait_until_done in an event callback would wait for that very callback")
        if not self._done.wait(timeout):
            raise Timeout(f"the output was still running after {timeout} s")
        self._raise_callback_error()

    async def wait_until_done_async(self, timeout: float | None = None) -> None:
        """``await``-able ``wait_until_done``: the event loop runs on meanwhile."""
        loop = asyncio.get_running_loop()
        future: asyncio.Future[None] = loop.create_future()

        def wake() -> None:
            def settle() -> None:
                if not future.done():
                    future.set_result(None)

            try:
                loop.call_soon_threadsafe(settle)
            except RuntimeError:
                pass  # the loop has closed: nobody waits any more

        with self._lock:
            if self._done.is_set():
                settle_now = True
            else:
                settle_now = False
                self._async_waiters.append(wake)
        if not settle_now:
            try:
                await asyncio.wait_for(future, timeout)
            except asyncio.TimeoutError:
                raise Timeout(f"the output was still running after {timeout} s") from None
        self._raise_callback_error()

    # ---- events ------------------------------------------------------

    def on_event(self, callback: EventCallback) -> EventCallback:
        """Calls ``callback(event)`` for each event from now on (usable as a decorator).

        Callbacks run one at a time, in order, on a thread of the package's
        own (named ``tandrel-events``), never on the library's thread and
        never under its locks, and never after the task is closed:
        ``close()`` returns only once the last callback has returned. A
        callback may call ``stop()`` but must not wait for the output. One
        that raises does not end the output or the other callbacks; its
        exception comes back from ``wait_until_done`` as the cause of a
        ``tandrel.CallbackError``.
        """
        with self._lock:
            self._callbacks.append(callback)
        return callback

    def events(self, timeout: float | None = None) -> Iterator[Event]:
        """The events of the current output, from its start: end, repeat
        count, clock error and conversion error, each with its time.

        The iterator waits for each next event and runs out once the output
        has ended (its end event, or a stop), or after ``timeout`` seconds.
        While one notification of a kind waits to be taken the board sends no
        second: a repeat count taken late may stand for several passes, and
        its ``passes`` says how many are done.
        """
        return self._log.iterate(timeout)

    # ---- verification ------------------------------------------------

    @property
    def verification(self) -> dict[str, Any] | None:
        """With ``verify=True``, what ``tandrel-run --verify`` reports, once
        the output has ended, as a dict with the keys of its JSON
        ``"verify"``: ``method``, ``compared``, ``mismatches``,
        ``max_error_lsb``, ``first_mismatch`` (``index``, ``channel``,
        ``wanted``, ``seen``, or None), ``timing_mismatches``, ``not_seen``
        ``produced``, ``not_seen_reasons`` and ``channels``: every sample
        the board produced is compared or counted as not seen with its
        reason. On the simulated board it takes a capture of this process's
        own (nothing goes to a file); on a comedi board it reads the analog
        input loopback, at a clock of 40000 us or slower. None before that,
        or without verify.
        """
        return self._verification

    # ---- the end -------------------------------------------------------

    def close(self) -> None:
        """Stops the output and ends the event thread; no callback runs after it returns."""
        if self._closed:
            return
        try:
            if self._device.is_open:
                self._device.stop()
        finally:
            self._finish(stopped_early=True)
            self._closed = True
            self._events.close()
            self._window.close()
            self._board._task_closed(self)

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass  # at the end of the object there is nobody left to tell

    def __enter__(self) -> Task:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("the task is closed")

    def _new_verify_run(self) -> _qandex.VerifyRun:
        return _qandex.VerifyRun(
            self._board.name, self._channels, self._range_code, self._clock_us, self._tolerance_lsb
        )

    def _on_message(self, message: int, arrived: float) -> None:
        kind = kind_of(message)
        if kind is None or self._done.is_set():
            return
        try:
            passes = self._device.passes_done()
        except Exception:
            passes = 0
        event = Event(kind, arrived - self._started_at, passes)
        self._log.add(event)
        with self._lock:
            callbacks = list(self._callbacks)
        for callback in callbacks:
            try:
                callback(event)
            except Exception as error:
                if self._callback_error is None:
                    self._callback_error = error
        # A real board's output stops at a clock or driver error.
        real_stop = kind is EventKind.UNDERRUN or (
            self._board.backend == "comedi" and kind in (EventKind.CLOCK_ERROR, EventKind.CONVERSION_ERROR)
        )
        if kind is EventKind.END or real_stop:
            self._finish(stopped_early=kind is not EventKind.END)

    def _finish(self, stopped_early: bool, ran: bool = True) -> None:
        with self._lock:
            if self._finished:
                return
            self._finished = True
            check, self._running_check = self._running_check, None
        try:
            if check is not None and ran and self._samples is not None:
                check.ended()
                passes = self._device.passes_done() if self._device.is_open else 0
                self._verification = check.finish(self._repeat, passes, stopped_early)
        finally:
            self._log.end()
            with self._lock:
                self._done.set()
                waiters, self._async_waiters = self._async_waiters, []
            for wake in waiters:
                wake()

    def _raise_callback_error(self) -> None:
        error, self._callback_error = self._callback_error, None
        if error is not None:
            raise CallbackError(f"an on_event callback raised {error!r}") from error


def start_together(tasks: Sequence[Task], repeat: int = 1) -> None:
    """Starts the outputs of several boards together, by one call of the library.

    Each task is armed (everything its start does and checks, its first
    scan waiting), then all are triggered at once: on simulated boards
    their first scans fall due at the same instant, on comedi boards one
    after another as fast as the drivers allow. ``repeat`` as for
    ``Task.start``. If any cannot be armed or triggered, none runs.
    """
    armed: list[Task] = []
    try:
        for task in tasks:
            task._begin(repeat)
            armed.append(task)
            task._device.arm(repeat)
        _qandex.trigger_together([task._device for task in tasks])
    except BaseException:
        for task in armed:
            task._device.stop()
            task._finish(stopped_early=True, ran=False)
        raise
