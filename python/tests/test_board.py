# SPDX-License-Identifier: GPL-3.0-or-later
"""Opening a board, what it offers, and its release: by the with block, by
the object's end, and by the interpreter's exit during output."""

from __future__ import annotations

import gc
import os
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import numpy as np
import pytest

import tandrel
from conftest import BOARD, ON_SIM, SimControls, board_id, read_capture, sim_only

# The library's ranges as qandex.h lists them, written out for the test: (code, low, high).
BIPOLAR = [10, 5, 2.5, 1.25, 1, 0.625, 0.5, 0.3125, 0.25, 0.125, 0.1, 0.05, 0.025, 0.0125, 0.01]
UNIPOLAR = [10, 5, 4.095, 2.5, 1.25, 1, 0.5, 0.25, 0.1, 0.05, 0.025, 0.0125, 0.01]
RANGES = (
    [(i, -v, v) for i, v in enumerate(BIPOLAR)]
    + [(50 + i, 0, v) for i, v in enumerate(UNIPOLAR)]
    + [(100, 0, 20), (101, 4, 20), (150, 1, 5)]
)


def test_what_a_board_offers() -> None:
    with tandrel.open(BOARD) as board:
        assert board.name == BOARD
        assert board.backend == ("simulated" if ON_SIM else "comedi")
        assert board.channel_count >= 1
        assert [(r.code, r.low, r.high) for r in board.ranges] == RANGES
        assert {r.unit for r in board.ranges if r.code in (100, 101)} == {"mA"}
        assert board.ranges[1].label == "-5 - +5V"
        assert not board.closed
    assert board.closed


@sim_only
def test_channel_count_from_the_board_list() -> None:
    with tandrel.open("QAN001") as board:
        assert board.channel_count == 4


@pytest.mark.parametrize(
    "name, error, status",
    [
        ("QAN999", tandrel.BoardNotFoundError, 10001),
        ("", tandrel.BoardNotFoundError, 10001),
    ],
)
def test_a_board_not_there(name: str, error: type[tandrel.BoardError], status: int) -> None:
    with pytest.raises(error) as caught:
        tandrel.open(name)
    assert (caught.value.status, caught.value.function) == (status, "QanInit")
    assert caught.value.message  # the library's own text
    assert str(caught.value).startswith(f"QanInit failed with status {status}: ")


def test_a_second_open_of_a_busy_board() -> None:
    with tandrel.open(BOARD) as board:
        with pytest.raises(tandrel.BoardBusyError):
            tandrel.open(BOARD)
        if not ON_SIM:
            with pytest.raises(tandrel.BoardBusyError):
                tandrel.open("/dev/" + BOARD)  # the same board by its other name
        # The refused open left the first one's board as it was.
        task = board.output()
        task.write([0.5])
        task.start()
        task.wait_until_done(timeout=10)
    with tandrel.open(BOARD):
        pass


@sim_only
def test_leaving_the_with_block_during_output(capture: Path, sim: SimControls) -> None:
    with tandrel.open(BOARD) as board:
        the_id = board_id(board)
        task = board.output(range=1, clock_us=100)
        task.write(np.full(50, 3.0, dtype=np.float32))
        task.start(repeat=tandrel.FOREVER)
        while task.passes_done < 3:
            time.sleep(0.005)
        assert sim.output_value(the_id) == pytest.approx(3.0, abs=1e-3)
        sim.clear_calls()
    # Stopped, returned to zero and released, in that order, at the block's end.
    # (The event thread reads the pass count at each event meanwhile.)
    calls = [call for call in sim.calls() if not call.startswith("QanGetAoRepeatCount(")]
    assert calls[0] == f"QanStopAo({the_id})"
    assert calls[-1] == f"QanExit({the_id})"
    assert task.done and board.closed
    produced = len(read_capture(capture))
    assert produced >= 150 and np.all(read_capture(capture)[:, 0] == pytest.approx(3.0, abs=1e-3))
    time.sleep(0.05)
    assert len(read_capture(capture)) == produced  # no output after the block
    # The board is free for the next open, at its zero.
    with tandrel.open(BOARD) as again:
        assert sim.output_value(board_id(again)) == 0.0


@sim_only
def test_the_end_of_the_object_releases_the_board(sim: SimControls) -> None:
    board = tandrel.open(BOARD)
    task = board.output(range=1, clock_us=100)
    task.write([2.0] * 20)
    task.start(repeat=tandrel.FOREVER)
    the_id = board_id(board)
    sim.clear_calls()
    del board, task
    gc.collect()
    assert sim.calls()[-1] == f"QanExit({the_id})"
    with tandrel.open(BOARD):
        pass


EXITING = """
import atexit, ctypes, os, sys, time

def calls():
    # Registered before the package's own handler, so it runs after it.
    lib = ctypes.CDLL("libqandex.so.1")
    lib.QanSimCall.restype = ctypes.c_size_t
    lib.QanSimCallCount.restype = ctypes.c_size_t
    for i in range(lib.QanSimCallCount()):
        b = ctypes.create_string_buffer(256)
        lib.QanSimCall(ctypes.c_size_t(i), b, ctypes.c_size_t(256))
        print(b.value.decode(), flush=True)

atexit.register(calls)
import numpy as np
import tandrel

board = tandrel.open("QAN000")
task = board.output(range=1, clock_us=100)
task.on_event(lambda event: None)
task.write(np.full(100, 1.5, dtype=np.float32))
task.start(repeat=tandrel.FOREVER)
while task.passes_done < 2:
    time.sleep(0.01)
print("running", flush=True)
"""


@sim_only
@pytest.mark.parametrize("ending", ["", "raise SystemExit(3)", "raise RuntimeError('a script that fails')"])
def test_the_interpreter_exiting_during_output(tmp_path: Path, ending: str) -> None:
    capture = tmp_path / "capture.csv"
    script = tmp_path / "exiting.py"
    script.write_text(textwrap.dedent(EXITING) + ending + "\n")
    env = dict(os.environ, QANDEX_CAPTURE=str(capture))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, env=env, timeout=60)
    assert done.returncode == (0 if not ending else 3 if "SystemExit" in ending else 1), done.stderr
    lines = done.stdout.splitlines()
    assert "running" in lines
    calls = lines[lines.index("running") + 1 :]
    start = max(i for i, call in enumerate(calls) if call.startswith("QanStartAo("))
    after = [call.split("(")[0] for call in calls[start + 1 :] if not call.startswith("QanGetAoRepeatCount(")]
    assert after == ["QanStopAo", "QanStopAo", "QanSetAoEvent", "QanExit"], calls
    size = capture.stat().st_size
    time.sleep(0.05)
    assert capture.stat().st_size == size  # nothing produced once the process is gone
