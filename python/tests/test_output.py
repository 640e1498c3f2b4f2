# SPDX-License-Identifier: GPL-3.0-or-later
"""An output from write to its end: what the board produced, in the capture,
against the converter's codes worked out here in numpy; the passes, a stop,
waiting with a time limit, waiting in asyncio and with the GIL released."""

from __future__ import annotations

import asyncio
import threading
import time
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

import tandrel
from conftest import BOARD, ON_SIM, codes_match, read_capture, sim_only, wanted_codes

RNG = np.random.default_rng(1234)


def shaped(values: npt.NDArray[np.float64], dtype: type) -> npt.ArrayLike:
    return values.astype(dtype) if dtype is not list else values.tolist()


@sim_only
@pytest.mark.parametrize(
    "board_name, channels, range_code, dtype",
    [
        ("QAN000", [0], 1, np.float32),
        ("QAN000", [0], 150, np.float64),  # 1 to 5 V: narrowed as the library narrows it
        ("QAN000", [0], 101, list),  # 4 to 20 mA, from a list
        ("QAN001", [3], 0, np.float32),  # one channel of any number
        ("QAN001", [0, 1, 2], 4, np.float32),  # several at once, an array (n, channels)
    ],
)
def test_the_capture_against_the_converter(
    capture: Path, board_name: str, channels: list[int], range_code: int, dtype: type
) -> None:
    r = tandrel.RANGES[[x.code for x in tandrel.RANGES].index(range_code)]
    shape = (40,) if len(channels) == 1 else (40, len(channels))
    # Beyond both ends too, to see the clamping, and a NaN, which gives the range's zero.
    values = RNG.uniform(r.low - 0.1 * (r.high - r.low), r.high + 0.1 * (r.high - r.low), size=shape)
    values.flat[7] = np.nan
    zero = 0.0 if r.low <= 0 <= r.high else r.low
    with tandrel.open(board_name) as board:
        task = board.output(channels=channels, range=range_code, clock_us=50)
        task.write(shaped(values, dtype))
        task.start(repeat=2)
        task.wait_until_done(timeout=10)
        assert task.passes_done == 2
    rows = read_capture(capture)
    assert len(rows) == 2 * values.size
    narrowed = values.astype(np.float32)  # what the library converts
    expected = np.tile(wanted_codes(narrowed.reshape(-1), r.low, r.high, zero), (2, 1))
    assert codes_match(rows[:, 3], expected)
    scans = np.repeat(np.arange(2 * shape[0]), len(channels))
    assert np.array_equal(rows[:, 1], scans)
    assert np.allclose(rows[:, 2], scans * 50.0)  # due times on the clock's grid
    if len(channels) > 1:
        assert np.array_equal(rows[:, 4], np.tile(channels, 2 * shape[0]))


@pytest.mark.parametrize(
    "samples, error",
    [
        (np.zeros(0, dtype=np.float32), tandrel.SampleCountError),
        (np.zeros(tandrel._qandex.MEMORY_SAMPLES + 1, dtype=np.float32), tandrel.SampleCountError),
        (np.zeros((4, 2), dtype=np.float32), ValueError),  # two columns for one channel
        (np.zeros((2, 2, 2), dtype=np.float32), ValueError),
    ],
)
def test_samples_refused(samples: npt.NDArray[np.float32], error: type[Exception]) -> None:
    with tandrel.open(BOARD) as board:
        task = board.output()
        with pytest.raises(error) as caught:
            task.write(samples)
        if isinstance(caught.value, tandrel.BoardError):
            assert (caught.value.function, caught.value.status) == ("QanSetAoSamplingDataEx", 10011)


@pytest.mark.parametrize(
    "settings, error, function",
    [
        ({"range": 49}, ValueError, None),
        ({"range": "-7 - +7V"}, ValueError, None),
        ({"clock_us": 0.5}, tandrel.BadArgumentError, "QanSetAoSamplingClock"),
        ({"channels": [0, 1, 2, 3, 4, 5, 6, 7, 8] * 10}, tandrel.BadArgumentError, "QanSetAoChannels"),
    ],
)
def test_settings_refused(settings: dict[str, Any], error: type[Exception], function: str | None) -> None:
    with tandrel.open(BOARD) as board:
        with pytest.raises(error) as caught:
            board.output(**settings)
        if function:
            assert isinstance(caught.value, tandrel.BoardError) and caught.value.function == function


def test_a_start_without_samples() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output()
        with pytest.raises(tandrel.BoardError) as caught:
            task.start()
        assert (caught.value.function, caught.value.status) == ("QanStartAo", 10014)
        assert task.done


def test_one_pass_unless_asked() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(20, dtype=np.float32))
        started = time.monotonic()
        task.start()
        task.wait_until_done(timeout=10)
        # One pass of 20 samples at 1 ms: 20 ms, theory says; a loaded machine only adds.
        assert time.monotonic() - started >= 0.019
        assert task.passes_done == 1 and task.done


def test_forever_until_stopped() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(10, dtype=np.float32))
        task.start(repeat=tandrel.FOREVER)
        with pytest.raises(tandrel.Timeout):
            task.wait_until_done(timeout=0.1)
        assert not task.done and task.passes_done >= 3
        task.stop()
        task.wait_until_done(timeout=0)
        passes = task.passes_done
        time.sleep(0.05)
        assert task.passes_done == passes
        # Started again, it runs its passes anew.
        task.start(repeat=2)
        task.wait_until_done(timeout=10)
        assert task.passes_done == 2


def test_wait_until_done_times_out_and_the_output_goes_on() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(300, dtype=np.float32))
        task.start()
        started = time.monotonic()
        with pytest.raises(tandrel.Timeout):
            task.wait_until_done(timeout=0.05)
        assert time.monotonic() - started >= 0.05
        assert isinstance(tandrel.Timeout(), TimeoutError)
        task.wait_until_done(timeout=10)
        assert task.passes_done == 1


def test_the_gil_is_released_during_a_wait() -> None:
    counted = 0
    stop = threading.Event()

    def count() -> None:
        nonlocal counted
        while not stop.is_set():
            counted += 1

    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(200, dtype=np.float32))
        counter = threading.Thread(target=count)
        counter.start()
        task.start()
        before = counted
        task.wait_until_done(timeout=10)
        during = counted - before
        stop.set()
        counter.join()
    assert during > 100  # the other thread ran during the 0.2 s wait


async def test_wait_until_done_async() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=1000)
        task.write(np.zeros(100, dtype=np.float32))
        task.start(repeat=2)
        ticks = 0

        async def tick() -> None:
            nonlocal ticks
            while True:
                ticks += 1
                await asyncio.sleep(0.01)

        ticker = asyncio.ensure_future(tick())
        await task.wait_until_done_async(timeout=10)
        ticker.cancel()
        assert task.passes_done == 2 and ticks >= 10  # the loop ran on through the 0.2 s
        task.start(repeat=tandrel.FOREVER)
        with pytest.raises(tandrel.Timeout):
            await task.wait_until_done_async(timeout=0.05)
        task.stop()
        await task.wait_until_done_async()


def test_a_closed_task_and_a_new_one() -> None:
    with tandrel.open(BOARD) as board:
        first = board.output(range=1)
        first.write([0.0])
        second = board.output(range=1)  # closes the first
        with pytest.raises(ValueError):
            first.start()
        second.write([0.0])
        second.start()
        second.wait_until_done(timeout=10)
    with pytest.raises(ValueError):
        board.output()


@pytest.mark.skipif(ON_SIM, reason="a real board")
def test_a_range_the_real_board_lacks() -> None:
    with tandrel.open(BOARD) as board:
        with pytest.raises(tandrel.BadArgumentError) as caught:
            board.output(range=101)
        assert caught.value.function == "QanSetAoRangeAll" and caught.value.message
