# SPDX-License-Identifier: GPL-3.0-or-later
"""The board's events as the package delivers them: a thread of the
package's own takes them from the library's notifications and hands them
to the task's callbacks and to its events() iterators."""

from __future__ import annotations

import enum
import threading
import time
import weakref
from collections.abc import Callable, Iterator
from dataclasses import dataclass

from . import _qandex


class EventKind(enum.Enum):
    """What a board reported."""

    END = "end"  #: the last pass of a finite output has ended
    REPEAT_COUNT = "repeat_count"  #: a pass has completed
    CLOCK_ERROR = "clock_error"  #: output fell behind real time (on a real board: it has stopped)
    CONVERSION_ERROR = "conversion_error"  #: the converter met a fault, such as a NaN sample
    UNDERRUN = "underrun"  #: a stream's queue ran dry while a scan was due: output has stopped
    QUEUE_LOW = "queue_low"  #: a stream's queue fell below the level set (Task.set_queue_level)


_KIND_OF_MESSAGE = {
    _qandex.OUTPUT_END: EventKind.END,
    _qandex.REPEAT_COUNT: EventKind.REPEAT_COUNT,
    _qandex.CLOCK_ERROR: EventKind.CLOCK_ERROR,
    _qandex.DA_ERROR: EventKind.CONVERSION_ERROR,
    _qandex.UNDERRUN: EventKind.UNDERRUN,
    _qandex.QUEUE_LOW: EventKind.QUEUE_LOW,
}


@dataclass(frozen=True)
class Event:
    """One event: its kind, when it arrived (seconds since the task's start,
    on the monotonic clock) and the passes done when it was taken."""

    kind: EventKind
    time: float
    passes: int


class EventThread:
    """Takes the board's notifications on a thread of its own.

    The library posts its notifications under its locks; the window sink
    only queues them. This thread takes them with no lock of the library's
    held and hands each to ``deliver``. ``close`` returns once the thread
    has ended, so that nothing is delivered after it, unless it is called
    from the thread itself (by a callback), which then ends after that
    callback returns.
    """

    def __init__(self, window: _qandex.EventWindow, deliver: Callable[[int, float], None]) -> None:
        self._window = window
        # Weakly, so that the thread keeps no task alive: a task dropped ends as any object.
        self._deliver = weakref.WeakMethod(deliver)
        self._closing = False
        # A daemon, so that it never holds up the interpreter's exit; the
        # package's exit handler closes every task before that.
        self._thread = threading.Thread(target=self._run, name="tandrel-events", daemon=True)
        self._thread.start()

    def _run(self) -> None:
        while not self._closing:
            for message, arrived in self._window.wait(1.0):
                deliver = self._deliver()
                if self._closing or deliver is None:
                    return
                deliver(message, arrived)
                del deliver

    def close(self) -> None:
        self._closing = True
        self._window.wake()
        if threading.current_thread() is not self._thread:
            self._thread.join()

    @property
    def thread(self) -> threading.Thread:
        return self._thread


class EventLog:
    """The events since the last start, for any number of iterators."""

    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._events: list[Event] = []
        self._over = True
        self._generation = 0

    def restart(self) -> None:
        with self._cond:
            self._events = []
            self._over = False
            self._generation += 1
            self._cond.notify_all()

    def add(self, event: Event) -> None:
        with self._cond:
            self._events.append(event)
            self._cond.notify_all()

    def end(self) -> None:
        """No more events until the next start: the iterators run out."""
        with self._cond:
            self._over = True
            self._cond.notify_all()

    def iterate(self, timeout: float | None) -> Iterator[Event]:
        deadline = None if timeout is None else time.monotonic() + timeout
        index = 0
        with self._cond:
            generation = self._generation
        while True:
            with self._cond:
                while index >= len(self._events) and not self._over and generation == self._generation:
                    left = None if deadline is None else deadline - time.monotonic()
                    if left is not None and left <= 0:
                        return
                    self._cond.wait(left)
                if generation != self._generation or index >= len(self._events):
                    return
                event = self._events[index]
            index += 1
            yield event


def kind_of(message: int) -> EventKind | None:
    return _KIND_OF_MESSAGE.get(message)
