# SPDX-License-Identifier: GPL-3.0-or-later
"""The package's documentation as pydoc renders it: every public name has
one, and the promises scripts rely on are written there."""

from __future__ import annotations

import pydoc

import pytest

import tandrel


@pytest.mark.parametrize("name", tandrel.__all__)
def test_every_public_name_is_documented(name: str) -> None:
    item = getattr(tandrel, name)
    if callable(item):
        assert (item.__doc__ or "").strip(), name


@pytest.mark.parametrize(
    "item, promise",
    [
        (tandrel, "return the channels to zero"),
        (tandrel.Board, "interpreter's exit"),
        (tandrel.Task.start, "One finite pass unless asked otherwise"),
        (tandrel.Task.start, "repeat=tandrel.FOREVER"),
        (tandrel.Task.wait_until_done, "GIL released"),
        (tandrel.Task.on_event, "thread of the package's"),
        (tandrel.Task.on_event, "never after the task is closed"),
        (tandrel.Task.write, "without a copy"),
        (tandrel.read_waveform, "census"),
    ],
)
def test_pydoc_renders_the_promises(item: object, promise: str) -> None:
    text = " ".join(pydoc.plain(pydoc.render_doc(item)).split())
    assert promise in text
