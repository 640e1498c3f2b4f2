# SPDX-License-Identifier: GPL-3.0-or-later
"""Waveform files through the readers that the viewer and tandrel-run use."""

from __future__ import annotations

import os
from typing import TypedDict

import numpy as np
import numpy.typing as npt

from . import _qandex


class WaveformInfo(TypedDict):
    """What ``read_waveform`` found beside the samples."""

    format: str  #: the format read: text, csv, wav, npy, f32 or i16
    samples: int  #: samples of each column
    columns: list[str]  #: each column's CSV header name, else ""
    column: int | None  #: the column returned (from 0), or None for all of them
    sample_rate_hz: float | None  #: a WAV file's rate
    not_numbers: int  #: the console's text: lines with no number, read as 0
    first_not_number_line: int  #: counted from 1, 0 for none
    trailing_text: int  #: lines whose number is followed by text, read as that number
    first_trailing_text_line: int
    nul_bytes: int
    binary: bool  #: the text looks like no text at all
    skipped_lines: int  #: CSV: header, blank and comment lines passed over
    first_skipped_line: int


def read_waveform(
    path: str | os.PathLike[str],
    format: str | None = None,  # noqa: A002 - the readers' own word
    column: str | int | None = None,
    gain: float = 1.0,
) -> tuple[npt.NDArray[np.float32], WaveformInfo]:
    """Reads a waveform file as tandrel-run reads it: ``(samples, info)``.

    ``format``: auto (by extension, then the first bytes), text (the
    console's one number a line), csv, wav, npy, f32 or i16; None for auto.
    ``column``: a CSV header's name or a number from 1 as text (as
    tandrel-run's ``--column``), or an int index from 0; a text file is read
    as CSV columns when a column is asked for. Without one, a file of one
    column gives shape ``(n,)`` and of several ``(n, columns)``, ready for
    ``task.write``. ``gain`` scales WAV and raw samples after integers are
    brought to ±1.0. ``info`` holds the census of lines that are not
    numbers. Raises ``tandrel.ReadError`` with the reader's reason.
    """
    samples, info = _qandex.read_waveform(os.fspath(path), format, column, gain)
    result: WaveformInfo = {
        "format": info["format"],
        "samples": info["samples"],
        "columns": info["columns"],
        "column": info["column"],
        "sample_rate_hz": info["sample_rate_hz"],
        "not_numbers": info["not_numbers"],
        "first_not_number_line": info["first_not_number_line"],
        "trailing_text": info["trailing_text"],
        "first_trailing_text_line": info["first_trailing_text_line"],
        "nul_bytes": info["nul_bytes"],
        "binary": info["binary"],
        "skipped_lines": info["skipped_lines"],
        "first_skipped_line": info["first_skipped_line"],
    }
    return samples, result
