# SPDX-License-Identifier: GPL-3.0-or-later
"""What the package's tests share: the board under test (TANDREL_TEST_BOARD,
QAN000 unless the VM names comedi0), the simulated board's controls through
ctypes, the capture, and the converter's codes worked out in numpy alone."""

from __future__ import annotations

import ctypes
import os
from collections.abc import Iterator
from pathlib import Path

import numpy as np
import numpy.typing as npt
import pytest

# Read by the library when it first looks for a board, before any test opens one.
os.environ.setdefault("QANDEX_BOARDS", "QAN000,QAN001:4")

import tandrel  # noqa: E402

BOARD = os.environ.get("TANDREL_TEST_BOARD", "QAN000")
ON_SIM = not BOARD.startswith("comedi")
sim_only = pytest.mark.skipif(not ON_SIM, reason="the simulated board's controls and capture")


class SimControls:
    """The simulated board's controls (qandex_sim.h) in the library the package loaded."""

    def __init__(self) -> None:
        self._lib = ctypes.CDLL("libqandex.so.1")
        self._lib.QanSimCall.restype = ctypes.c_size_t
        self._lib.QanSimCallCount.restype = ctypes.c_size_t
        self._lib.QanSimWaitForCaptures.argtypes = [ctypes.c_uint32]

    def calls(self) -> list[str]:
        out = []
        for i in range(self._lib.QanSimCallCount()):
            buffer = ctypes.create_string_buffer(256)
            self._lib.QanSimCall(ctypes.c_size_t(i), buffer, ctypes.c_size_t(256))
            out.append(buffer.value.decode())
        return out

    def clear_calls(self) -> None:
        self._lib.QanSimClearCalls()

    def output_value(self, board_id: int, channel: int = 0) -> float:
        value = ctypes.c_double()
        status = self._lib.QanSimChannelOutputValue(ctypes.c_uint16(board_id), ctypes.c_int16(channel), ctypes.byref(value))
        assert status == 0, status
        return value.value

    def raise_clock_error(self, board_id: int) -> None:
        self._lib.QanSimRaiseClockError(ctypes.c_uint16(board_id))

    def wait_for_captures(self) -> None:
        assert self._lib.QanSimWaitForCaptures(10000)


@pytest.fixture
def sim() -> SimControls:
    return SimControls()


@pytest.fixture
def capture(tmp_path: Path) -> Iterator[Path]:
    """A capture file of the test's own for every output while the test runs."""
    path = tmp_path / "capture.csv"
    os.environ["QANDEX_CAPTURE"] = str(path)
    try:
        yield path
    finally:
        del os.environ["QANDEX_CAPTURE"]


def read_capture(path: Path) -> npt.NDArray[np.float64]:
    """The capture's sample lines as rows: value, index, due time, code[, channel]."""
    SimControls().wait_for_captures()
    rows = [line.split(",") for line in path.read_text().splitlines() if line and not line.startswith("#")]
    return np.array(rows, dtype=np.float64)


def wanted_codes(samples: npt.ArrayLike, low: float, high: float, zero: float) -> npt.NDArray[np.int64]:
    """The converter's 16-bit code for each sample: the nearest of low + c (high - low) / 65536, clamped;
    a NaN takes the range's zero. Shape (n, 2): the code and the other that is as near at a tie, else itself."""
    v = np.asarray(samples, dtype=np.float64)
    v = np.where(np.isnan(v), zero, v)
    x = (v - low) * 65536 / (high - low)
    nearest = np.floor(x + 0.5)
    # Halfway between two codes, within the rounding of the range's limits: either is as near.
    tie = np.abs(x - np.floor(x) - 0.5) < 1e-6
    other = np.where(tie, nearest - 1, nearest)
    codes: npt.NDArray[np.int64] = np.clip(np.stack([nearest, other], axis=-1), 0, 65535).astype(np.int64)
    return codes


def codes_match(seen: npt.ArrayLike, wanted: npt.NDArray[np.int64]) -> bool:
    s = np.asarray(seen).astype(np.int64)
    return bool(np.all((s == wanted[:, 0]) | (s == wanted[:, 1])))


def board_id(board: tandrel.Board) -> int:
    return board._device.id  # the library's id, for the simulated board's controls
