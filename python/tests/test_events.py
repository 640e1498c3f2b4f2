# SPDX-License-Identifier: GPL-3.0-or-later
"""The board's events: the iterator and the callbacks, their times, the
thread they run on, a callback that raises, and none after the close."""

from __future__ import annotations

import threading
import time

import numpy as np
import pytest

import tandrel
from conftest import BOARD, SimControls, board_id, sim_only

Kind = tandrel.EventKind


def test_events_of_a_finite_output() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(20, dtype=np.float32))
        task.start(repeat=3)
        events = list(task.events(timeout=10))  # runs out at the end
    # One count a pass; a count taken late may stand for several, its passes say how many.
    counts = events[:-1]
    assert {e.kind for e in counts} == {Kind.REPEAT_COUNT} and events[-1].kind == Kind.END
    assert [e.passes for e in counts] == sorted(set(e.passes for e in counts)) and counts[-1].passes == 3
    assert events[-1].passes == 3
    # A pass is 20 samples of 1 ms: each count comes after its passes' time.
    for event in counts:
        assert event.time >= 0.02 * event.passes - 0.001
    assert events[-1].time >= counts[-1].time


def test_callbacks_on_the_package_thread() -> None:
    seen: list[tuple[tandrel.Event, str]] = []
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=500)
        task.write(np.zeros(20, dtype=np.float32))

        @task.on_event
        def note(event: tandrel.Event) -> None:
            seen.append((event, threading.current_thread().name))

        task.start(repeat=2)
        task.wait_until_done(timeout=10)
        # Every callback of the output has run by the time the wait returns.
        assert seen[0][0].kind == Kind.REPEAT_COUNT and seen[-1][0].kind == Kind.END and seen[-1][0].passes == 2
    assert {name for _, name in seen} == {"tandrel-events"}


@sim_only
def test_clock_and_conversion_errors(sim: SimControls) -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        samples = np.zeros(50, dtype=np.float32)
        samples[10] = np.nan  # the converter's fault
        task.write(samples)
        task.start()
        sim.raise_clock_error(board_id(board))
        kinds = [e.kind for e in task.events(timeout=10)]
    assert Kind.CLOCK_ERROR in kinds and Kind.CONVERSION_ERROR in kinds and kinds[-1] == Kind.END


def test_a_callback_that_raises() -> None:
    calls: list[Kind] = []
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=500)
        task.write(np.zeros(10, dtype=np.float32))

        def fails(event: tandrel.Event) -> None:
            calls.append(event.kind)
            raise AssertionError("the rig saw something wrong")

        task.on_event(fails)
        task.start(repeat=3)
        with pytest.raises(tandrel.CallbackError) as caught:
            task.wait_until_done(timeout=10)
        assert isinstance(caught.value.__cause__, AssertionError)
        # The output and the later callbacks went on, and the error is told once.
        assert calls[0] == Kind.REPEAT_COUNT and calls[-1] == Kind.END and task.passes_done == 3
        task.wait_until_done(timeout=0)


def test_no_callback_after_the_close() -> None:
    running = threading.Event()
    after_close: list[tandrel.Event] = []
    closed = False
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=200)
        task.write(np.zeros(5, dtype=np.float32))

        @task.on_event
        def slow(event: tandrel.Event) -> None:
            running.set()
            time.sleep(0.05)  # the close comes while a callback runs
            if closed:
                after_close.append(event)

        task.start(repeat=tandrel.FOREVER)
        assert running.wait(10)
        task.close()
        closed = True
        time.sleep(0.1)
    assert after_close == []


def test_a_callback_may_stop_the_output() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(10, dtype=np.float32))

        @task.on_event
        def enough(event: tandrel.Event) -> None:
            if event.passes >= 4:
                task.stop()

        task.start(repeat=tandrel.FOREVER)
        task.wait_until_done(timeout=10)
        passes = task.passes_done
        time.sleep(0.05)
        assert 4 <= passes == task.passes_done  # stopped for good, a pass or so of 10 ms after the fourth
