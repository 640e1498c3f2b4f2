# SPDX-License-Identifier: GPL-3.0-or-later
"""verify=True: the same check and figures as tandrel-run --verify, on the
simulated board through a capture of its own and on comedi0 through the
loopback at its bound."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import tandrel
from conftest import BOARD, ON_SIM, sim_only

# tandrel-run's bound for the loopback, as its manual page gives it.
LOOPBACK_CLOCK_US = 40000
CLOCK_US = 100 if ON_SIM else LOOPBACK_CLOCK_US
# Twenty distinct values, so that a sample out of its place shows.
VALUES = np.array([-4.5 + 0.47 * ((7 * i) % 20) for i in range(20)], dtype=np.float32)


def tandrel_run() -> str:
    return os.environ.get("TANDREL_RUN", str(Path(tandrel.__file__).parents[2] / "runner" / "tandrel-run"))


def test_verify_a_finite_output(tmp_path: Path) -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=CLOCK_US, verify=True)
        task.write(VALUES)
        assert task.verification is None
        task.start(repeat=2)
        task.wait_until_done(timeout=60)
        v = task.verification
    assert v is not None
    assert v["mismatches"] == 0 and v["first_mismatch"] is None and v["max_error_lsb"] == 0, v
    if ON_SIM:
        assert v["compared"] == v["produced"] == 40 and v["timing_mismatches"] == 0 and v["not_seen"] == 0
        assert v["not_seen_reasons"] == [] and "capture" in v["method"]
    else:
        assert v["compared"] + v["not_seen"] == 40 and v["compared"] >= 30, v
        assert "loopback" in v["method"]


@sim_only
def test_the_same_figures_as_tandrel_run(tmp_path: Path) -> None:
    path = tmp_path / "steps.csv"
    two = np.stack([VALUES, -VALUES], axis=1)
    path.write_text("".join(f"{a!r},{b!r}\n" for a, b in two.tolist()))
    run = subprocess.run(
        [tandrel_run(), str(path), "--device", "QAN001", "--channels", "0,1", "--range", "1", "--clock", "100",
         "--repeat", "3", "--verify", "--json"],
        capture_output=True, text=True, timeout=60,
        env=dict(os.environ, QANDEX_BOARDS="QAN001:2"),
    )
    assert run.returncode == 0, run.stderr
    expected = json.loads(run.stdout)["verify"]
    samples, info = tandrel.read_waveform(path, format="csv")
    with tandrel.open("QAN001") as board:
        task = board.output(channels=[0, 1], range=1, clock_us=100, verify=True)
        task.write(samples)
        task.start(repeat=3)
        task.wait_until_done(timeout=60)
    assert task.verification == expected


@sim_only
def test_verify_an_output_stopped_early() -> None:
    with tandrel.open(BOARD) as board:
        task = board.output(range=1, clock_us=100, verify=True)
        task.write(VALUES)
        task.start(repeat=tandrel.FOREVER)
        while task.passes_done < 5:
            pass
        task.stop()
        v = task.verification
        assert v is not None and v["mismatches"] == 0 and v["compared"] >= 100, v
        # Each start is checked anew.
        task.start()
        task.wait_until_done(timeout=10)
        assert task.verification is not None and task.verification["compared"] == 20


@pytest.mark.skipif(ON_SIM, reason="the loopback's bound holds on a real board")
def test_verify_faster_than_the_loopback_shows() -> None:
    with tandrel.open(BOARD) as board:
        with pytest.raises(tandrel.VerifyError) as caught:
            board.output(range=1, clock_us=1000, verify=True)
        assert "40000" in str(caught.value)
