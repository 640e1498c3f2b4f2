# SPDX-License-Identifier: GPL-3.0-or-later
"""read_waveform: the shared readers, against files written here by numpy
and the standard library, with the census of lines that are not numbers,
and their failures with the reader's reason."""

from __future__ import annotations

import wave
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest

import tandrel

RNG = np.random.default_rng(99)


def test_the_console_text_with_its_census(tmp_path: Path) -> None:
    values = RNG.uniform(-5, 5, 200).astype(np.float32)
    lines = [f"{v!r}" for v in values.tolist()]
    lines[3] = "header"  # no number: read as 0
    lines[10] = "1.25 V"  # a unit is a number still
    lines[20] = "2,5"  # a decimal comma: its first number, counted
    path = tmp_path / "wave.txt"
    path.write_text("\n".join(lines) + "\n")
    samples, info = tandrel.read_waveform(path)
    expected = values.copy()
    expected[3], expected[10], expected[20] = 0, 1.25, 2
    assert samples.dtype == np.float32 and samples.shape == (200,)
    assert np.array_equal(samples, expected)
    assert info["format"] == "text" and info["samples"] == 200 and info["column"] is None
    assert (info["not_numbers"], info["first_not_number_line"]) == (1, 4)
    assert (info["trailing_text"], info["first_trailing_text_line"]) == (1, 21)
    assert not info["binary"]


def test_csv_columns(tmp_path: Path) -> None:
    table = RNG.uniform(-1, 1, (50, 3))
    path = tmp_path / "three.csv"
    np.savetxt(path, table, delimiter=",", header="a,b,c", comments="", fmt="%.9g")
    everything, info = tandrel.read_waveform(path, format="csv")
    assert everything.shape == (50, 3) and info["columns"] == ["a", "b", "c"]
    assert np.array_equal(everything, table.astype(np.float32))
    assert (info["skipped_lines"], info["first_skipped_line"]) == (1, 1)
    choices: list[tuple[str | int, int]] = [("b", 1), ("3", 2), (0, 0)]
    for column, index in choices:
        one, info = tandrel.read_waveform(path, column=column)  # a column asked for: read as CSV
        assert info["column"] == index and info["format"] == "csv"
        assert np.array_equal(one, table[:, index].astype(np.float32))


@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.int16])
def test_npy(tmp_path: Path, dtype: type) -> None:
    values: npt.NDArray[Any] = RNG.uniform(-1000, 1000, 300).astype(dtype)
    path = tmp_path / "wave.npy"
    np.save(path, values)
    samples, info = tandrel.read_waveform(path)
    assert info["format"] == "npy"
    assert np.array_equal(samples, values.astype(np.float32))


def test_wav_with_gain(tmp_path: Path) -> None:
    codes = RNG.integers(-32768, 32767, 1000, dtype=np.int16)
    path = tmp_path / "wave.wav"
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(48000)
        out.writeframes(codes.astype("<i2").tobytes())
    samples, info = tandrel.read_waveform(path, gain=5.0)
    assert info["format"] == "wav" and info["sample_rate_hz"] == 48000
    assert np.allclose(samples, codes / 32768 * 5.0, rtol=0, atol=1e-6)


def test_raw_float32(tmp_path: Path) -> None:
    values = RNG.standard_normal(64).astype("<f4")
    path = tmp_path / "wave.f32"
    values.tofile(path)
    samples, info = tandrel.read_waveform(path, gain=2.0)
    assert info["format"] == "f32" and np.array_equal(samples, values * 2)


def test_random_text_against_numpy(tmp_path: Path) -> None:
    """The reader and numpy's own parsing over many files of numbers in varied forms."""
    path = tmp_path / "random.txt"
    for _ in range(30):
        values: npt.NDArray[np.float64] = RNG.uniform(-1e4, 1e4, RNG.integers(1, 300)) * 10.0 ** RNG.integers(-8, 3)
        forms = ["%r", "%.3e", "%+.7f", "%g", "%.12E"]
        text = "\n".join(forms[RNG.integers(len(forms))] % v for v in values.tolist())
        path.write_text(text + RNG.choice(["", "\n", "\r\n"]))
        samples, info = tandrel.read_waveform(path, format="text")
        assert info["not_numbers"] == 0
        reference = np.array([float(line) for line in text.split("\n")], dtype=np.float32)
        assert np.array_equal(samples, reference)


@pytest.mark.parametrize(
    "name, content, options, reason",
    [
        ("missing.txt", None, {}, "no_such_file"),
        ("folder.d", "", {}, "is_a_folder"),
        ("named.csv", "a,b\n1,5\n2,6\n", {"column": "x"}, "no_column"),
        ("comma.csv", "1,5\n2,5\n", {"format": "csv"}, "bad_format"),  # a decimal comma
        ("short.npy", b"\x93NUMPY\x01\x00", {}, "bad_format"),
        ("any.txt", "1\n", {"format": "mp3"}, "bad_format_name"),
        ("any.csv", "1\n", {"column": 5}, "no_column"),
    ],
)
def test_read_failures(tmp_path: Path, name: str, content: str | bytes | None, options: dict[str, Any], reason: str
) -> None:
    path = tmp_path / name
    if name.endswith(".d"):
        path.mkdir()
    elif isinstance(content, str):
        path.write_text(content)
    elif content is not None:
        path.write_bytes(content)
    with pytest.raises(tandrel.ReadError) as caught:
        tandrel.read_waveform(path, **options)
    assert caught.value.reason == reason and caught.value.path == str(path)
    assert str(caught.value)  # the reader's line


def test_a_file_read_and_played(tmp_path: Path) -> None:
    path = tmp_path / "ramp.txt"
    path.write_text("".join(f"{v}\n" for v in np.linspace(-1, 1, 11)))
    samples, _ = tandrel.read_waveform(path)
    with tandrel.open("QAN000") as board:
        task = board.output(range=4, clock_us=100, verify=True)
        task.write(samples)
        task.start()
        task.wait_until_done(timeout=10)
        assert task.verification is not None and task.verification["mismatches"] == 0
