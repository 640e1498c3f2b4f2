# SPDX-License-Identifier: GPL-3.0-or-later
"""A board, opened by name, and what it offers."""

from __future__ import annotations

import atexit
import threading
import weakref
from collections.abc import Sequence
from typing import NamedTuple

from . import _qandex
from ._errors import BoardBusyError
from ._task import Task


class Range(NamedTuple):
    """One of the library's output ranges."""

    code: int  #: the library's code (QanSetAoRangeAll)
    label: str  #: as the console's range list shows it, such as "-5 - +5V"
    low: float
    high: float
    unit: str  #: "V", or "mA" for the current ranges


RANGES: tuple[Range, ...] = tuple(Range(*r) for r in _qandex.ranges())

# Every board open in this process, by the library's id, so that a second
# open of the same board is refused rather than sharing (and releasing) it.
_open_lock = threading.Lock()
_open_boards: weakref.WeakValueDictionary[int, Board] = weakref.WeakValueDictionary()


def find_range(range_: int | str) -> Range:
    """The range of that code, or of that label or code as text, as every program's --range takes it
    (case and spaces not counting)."""
    if isinstance(range_, str):
        index = _qandex.find_output_range(range_)
        if index >= 0:
            return RANGES[index]
        raise ValueError(f"no range {range_!r}; the ranges are " + ", ".join(repr(r.label) for r in RANGES))
    for r in RANGES:
        if r.code == range_:
            return r
    raise ValueError(f"no range of code {range_}; the codes are " + ", ".join(str(r.code) for r in RANGES))


class Board:
    """An open board, made by ``tandrel.open``; a context manager.

    Leaving its ``with`` block, ``close()``, the interpreter's exit and the
    object's end each stop any output, return the channels to zero and
    release the board, so that the next ``open`` finds it free.
    """

    def __init__(self, name: str) -> None:
        device = _qandex.Device(name)
        with _open_lock:
            if device.id in _open_boards:
                device.forget()  # the other holder's, left open
                raise BoardBusyError(
                    _qandex.STATUSES["BUSY"], "open", f"{name} is open already in this process: close it first"
                )
            _open_boards[device.id] = self
        self._device = device
        self._name = name
        self._channel_count = device.channel_count()
        # Weakly: a task keeps its board, and a board dropped with its task ends both.
        self._task: weakref.ref[Task] | None = None
        self._lock = threading.Lock()

    @property
    def name(self) -> str:
        """The name it was opened by, such as "QAN000" or "comedi0"."""
        return self._name

    @property
    def backend(self) -> str:
        """"simulated" or "comedi", as tandrel-run's JSON names it."""
        return "comedi" if self._name.startswith(("comedi", "/dev/comedi")) else "simulated"

    @property
    def channel_count(self) -> int:
        """The board's analog output channels, numbered from 0."""
        return self._channel_count

    @property
    def ranges(self) -> list[Range]:
        """The library's output ranges (a real board refuses those it lacks when one is set)."""
        return list(RANGES)

    @property
    def closed(self) -> bool:
        return not self._device.is_open

    def output(
        self,
        channels: Sequence[int] = (0,),
        range: int | str = 0,
        clock_us: float = 1000.0,
        verify: bool = False,
        tolerance_lsb: float = 0.0,
        stream: bool = False,
    ) -> Task:
        """Sets the board up for an output and returns its task; nothing starts yet.

        ``channels``: one channel of any number, or channels 0 to n-1 at once.
        ``range``: a range's code or its label (``board.ranges``).
        ``clock_us``: the time between samples (scans), 1 to 1e7 us.
        ``verify``: check every output as ``tandrel-run --verify`` does
        (``task.verification``), within ``tolerance_lsb`` codes.
        ``stream``: the board's stream memory, a queue that ``task.write``
        appends to, also while the output runs, played once in order
        (``task.room``, ``task.end_stream``, ``task.set_queue_level``; the
        events ``QUEUE_LOW`` and ``UNDERRUN``). verify checks memory
        outputs only.
        A task made earlier on this board is closed first.
        """
        found = find_range(range)
        with self._lock:
            if not self._device.is_open:
                raise ValueError("the board is closed")
            earlier = self._task() if self._task is not None else None
            if earlier is not None:
                earlier.close()
            task = Task(self, self._device, channels, found.code, clock_us, verify, tolerance_lsb, stream)
            self._task = weakref.ref(task)
            return task

    def close(self) -> None:
        """Stops output, returns the channels to zero and releases the board. Harmless twice."""
        with self._lock:
            ref, self._task = self._task, None
        task = ref() if ref is not None else None
        try:
            if task is not None:
                task.close()
        finally:
            if self._device.is_open:
                with _open_lock:
                    _open_boards.pop(self._device.id, None)
                self._device.close()

    def _task_closed(self, task: Task) -> None:
        if self._task is not None and self._task() is task:
            self._task = None

    def __enter__(self) -> Board:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass  # at the end of the object there is nobody left to tell

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<tandrel.Board {self._name!r} ({self.backend}, {self._channel_count} channels, {state})>"


def open(name: str) -> Board:  # noqa: A001 - the package's own name for it
    """Opens the board of that name: "QAN000" (the simulated board, see
    QANDEX_BOARDS) or "comedi0" ("/dev/comedi0") and so on for real boards.

    Raises ``BoardNotFoundError`` for no such board, ``BoardBusyError`` for
    one open already in this process (or held by another), and
    ``BoardPermissionError`` for a real board the user may not open.
    """
    return Board(name)


@atexit.register
def _close_all() -> None:
    # At the interpreter's exit: no output goes on after the process.
    with _open_lock:
        boards = list(_open_boards.values())
    for board in boards:
        try:
            board.close()
        except Exception:
            pass
