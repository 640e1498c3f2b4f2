# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel: analog output boards from Python, through Tandrel's device library.

::

    import numpy as np
    import tandrel

    with tandrel.open("QAN000") as board:
        task = board.output(channels=[0], range="-5 - +5V", clock_us=100, verify=True)
        task.write(np.sin(np.linspace(0, 2 * np.pi, 100, endpoint=False)).astype(np.float32) * 4)
        task.start()  # one pass; repeat=n for n, repeat=tandrel.FOREVER until stop()
        task.wait_until_done(timeout=5)
        assert task.verification["mismatches"] == 0

Leaving the ``with`` block, ``board.close()``, the interpreter's exit and
the end of the board object each stop the output, return the channels to
zero and release the board. Events (``task.events()``,
``task.on_event``) arrive on a thread of the package's own. Errors of the
library are ``tandrel.BoardError`` with its status, function and text.
"""

from ._board import RANGES, Board, Range, open
from ._errors import (
    BadArgumentError,
    BoardBusyError,
    BoardError,
    BoardNotFoundError,
    BoardPermissionError,
    CallbackError,
    QueueFullError,
    ReadError,
    SampleCountError,
    Timeout,
    VerifyError,
)
from ._events import Event, EventKind
from ._task import FOREVER, Task, start_together
from ._waveform import WaveformInfo, read_waveform

__all__ = [
    "FOREVER",
    "RANGES",
    "BadArgumentError",
    "Board",
    "BoardBusyError",
    "BoardError",
    "BoardNotFoundError",
    "BoardPermissionError",
    "CallbackError",
    "Event",
    "EventKind",
    "QueueFullError",
    "Range",
    "ReadError",
    "SampleCountError",
    "Task",
    "Timeout",
    "VerifyError",
    "WaveformInfo",
    "open",
    "read_waveform",
    "start_together",
]
