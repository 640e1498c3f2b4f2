# SPDX-License-Identifier: GPL-3.0-or-later
"""Streaming (a queue written while the output runs) and boards started
together, on the simulated boards."""

from __future__ import annotations

from pathlib import Path

import numpy as np
import pytest

import tandrel
from conftest import codes_match, read_capture, sim_only, wanted_codes

pytestmark = sim_only
RNG = np.random.default_rng(7)


def test_a_stream_fed_while_it_runs(capture: Path) -> None:
    chunks = [RNG.uniform(-4, 4, 500).astype(np.float32) for _ in range(6)]
    with tandrel.open("QAN000") as board:
        task = board.output(range=1, clock_us=100, stream=True)
        full = task.room
        task.write(chunks[0])
        assert task.room == full - 500
        task.start()
        for chunk in chunks[1:]:
            task.write(chunk)  # while the output runs
        task.end_stream()
        task.wait_until_done(timeout=30)
        kinds = [e.kind for e in task.events(timeout=0)]
        assert kinds[-1] == tandrel.EventKind.END and tandrel.EventKind.UNDERRUN not in kinds
        assert task.stream_status == (3000, -1)
    rows = read_capture(capture)
    assert codes_match(rows[:, 3], wanted_codes(np.concatenate(chunks), -5, 5, 0))
    assert np.array_equal(rows[:, 1], np.arange(3000))


def test_a_stream_that_runs_dry() -> None:
    with tandrel.open("QAN000") as board:
        task = board.output(range=1, clock_us=100, stream=True)
        task.write(np.zeros(100, dtype=np.float32))
        task.start()
        task.wait_until_done(timeout=30)  # the underrun ends it
        assert [e.kind for e in task.events(timeout=0)][-1] == tandrel.EventKind.UNDERRUN
        assert task.stream_status == (100, 100)


def test_a_full_queue_takes_nothing() -> None:
    with tandrel.open("QAN000") as board:
        task = board.output(range=1, stream=True)
        task.write(np.zeros(1000, dtype=np.float32))
        room = task.room
        with pytest.raises(tandrel.QueueFullError) as caught:
            task.write(np.zeros(room + 1, dtype=np.float32))
        assert caught.value.function == "QanSetAoSamplingDataEx" and task.room == room
        with pytest.raises(tandrel.VerifyError):
            board.output(stream=True, verify=True)


def test_boards_started_together() -> None:
    with tandrel.open("QAN000") as one, tandrel.open("QAN001") as two:
        tasks = [one.output(range=1, clock_us=200), two.output(range=1, clock_us=200)]
        for task in tasks:
            task.write(np.zeros(50, dtype=np.float32))
        tandrel.start_together(tasks, repeat=2)
        for task in tasks:
            task.wait_until_done(timeout=30)
            assert task.passes_done == 2


def test_none_starts_when_one_cannot() -> None:
    with tandrel.open("QAN000") as one, tandrel.open("QAN001") as two:
        ready, empty = one.output(range=1), two.output(range=1)
        ready.write(np.zeros(50, dtype=np.float32))
        with pytest.raises(tandrel.BoardError) as caught:
            tandrel.start_together([ready, empty])
        assert caught.value.function == "QanArmAo"
        assert ready.done and empty.done and ready.passes_done == 0
