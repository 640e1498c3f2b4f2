# SPDX-License-Identifier: GPL-3.0-or-later
"""The package's exceptions. The compiled module makes them through the
factories at the end, so that a library status always becomes the same
class."""

from __future__ import annotations

from . import _qandex


class BoardError(Exception):
    """A call of the device library failed.

    ``status`` is the library's status (``QAN_ERR_...`` in qandex.h),
    ``function`` the library function that returned it and ``message`` the
    library's own text for it, which often says what to do.
    """

    def __init__(self, status: int, function: str, message: str) -> None:
        super().__init__(status, function, message)
        self.status = status
        self.function = function
        self.message = message

    def __str__(self) -> str:
        return f"{self.function} failed with status {self.status}: {self.message}"


class BoardNotFoundError(BoardError):
    """No board of that name (QAN_ERR_DEVICE_NAME)."""


class BoardBusyError(BoardError):
    """The board is in use: output runs where a call needs it stopped
    (QAN_ERR_BUSY), the board is open already in this process, or another
    process holds a real board."""


class BoardPermissionError(BoardError):
    """The user may not open the real board; the message says which group to join."""


class BadArgumentError(BoardError, ValueError):
    """The library refused a setting: a channel, a range, a clock period,
    a repeat count, or one the real board does not offer."""


class SampleCountError(BadArgumentError):
    """A sample count below 1, above the output memory (64 Mi samples on the
    simulated board) or the board's count, or not whole scans (QAN_ERR_SAMPLE_COUNT)."""


class QueueFullError(BoardError):
    """A stream's samples do not fit in its queue's room (QAN_ERR_QUEUE_FULL);
    none of them was queued. ``task.room`` says how many fit."""


class Timeout(TimeoutError):
    """wait_until_done (or wait_until_done_async) ran out of time before the output ended."""


class VerifyError(Exception):
    """verify=True cannot check this output: the board has no loopback to
    read it back through, or the clock is faster than the loopback shows."""


class ReadError(Exception):
    """A waveform file could not be read.

    ``reason`` is the readers' stable code, as tandrel-run's reasons
    (``no_such_file``, ``is_a_folder``, ``permission_denied``,
    ``not_regular``, ``cannot_open``, ``read_failed``, ``no_memory``,
    ``bad_format``), or ``bad_format_name`` or ``no_column`` for what was
    asked of it; ``path`` is the file and ``message`` the line naming both.
    """

    def __init__(self, reason: str, path: str, message: str) -> None:
        super().__init__(reason, path, message)
        self.reason = reason
        self.path = path
        self.message = message

    def __str__(self) -> str:
        return self.message


class CallbackError(Exception):
    """An on_event callback raised; wait_until_done raises this once the
    output has ended, with the callback's exception as its cause."""


_S = _qandex.STATUSES
_KINDS: dict[int, type[BoardError]] = {
    _S["DEVICE_NAME"]: BoardNotFoundError,
    _S["BUSY"]: BoardBusyError,
    _S["SAMPLE_COUNT"]: SampleCountError,
    _S["BOARD_LENGTH"]: SampleCountError,
    _S["QUEUE_FULL"]: QueueFullError,
    **{
        _S[name]: BadArgumentError
        for name in ("CHANNELS", "RANGE", "REPEAT_TIMES", "CLOCK", "CHANNEL_NUMBER", "BOARD_RANGE", "BOARD_CLOCK")
    },
}


def board_error(status: int, function: str, message: str) -> BoardError:
    """The exception for a failed call, of the class its status asks for."""
    kind = _KINDS.get(status, BoardError)
    if status == _S["BOARD_DRIVER"]:
        # The driver's own message says which failure it was, as tandrel-run reads it.
        if "Permission denied" in message:
            kind = BoardPermissionError
        elif "busy" in message.lower():
            kind = BoardBusyError
    return kind(status, function, message)


def read_error(reason: str, path: str, message: str) -> ReadError:
    return ReadError(reason, path, message)


def verify_error(message: str) -> VerifyError:
    return VerifyError(message)
