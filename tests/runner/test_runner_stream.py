#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-run's ranges for each channel, streams and boards started
together, on the simulated board, as a script runs it: its JSON read with
Python's own parser and the board's capture checked against numpy."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

RUN = sys.argv.pop(1)


def run(*args, env=None, **kw):
    e = dict(os.environ)
    e.pop("QANDEX_CAPTURE", None)
    e.update(env or {})
    return subprocess.run([RUN, *args], capture_output=True, text=True, env=e, timeout=120, **kw)


def wanted_codes(values, low, high):
    """The nearest of 65536 codes over [low, high), ties to even, clamped; float32 samples."""
    x = (np.asarray(values, dtype=np.float32).astype(np.float64) - low) * 65536 / (high - low)
    return np.clip(np.rint(x), 0, 65535).astype(np.int64)


def read_capture(path):
    """The capture's sample lines as columns: value, scan, due, code[, channel]."""
    rows = [line.split(",") for line in open(path) if not line.startswith("#")]
    return np.array(rows, dtype=np.float64).T


class Ranges(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_a_range_for_each_channel(self):
        rng = np.random.default_rng(7)
        data = rng.uniform(-12, 12, size=(40, 3)).astype(np.float32)
        path = os.path.join(self.dir.name, "three.csv")
        np.savetxt(path, data, delimiter=",", header="a,b,c", comments="", fmt="%.9g")
        capture = os.path.join(self.dir.name, "capture.csv")
        ranges = [(1, -5, 5), (50, 0, 10), (101, 4, 20)]
        r = run(path, "--device", "QAN000", "--channels", "0,1,2", "--range", "1,0 - +10V,101", "--clock", "100",
                "--json", "--verify", env={"QANDEX_BOARDS": "QAN000:3", "QANDEX_CAPTURE": capture})
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual([(x["channel"], x["code"]) for x in doc["ranges"]], [(0, 1), (1, 50), (2, 101)])
        self.assertEqual(doc["range"]["code"], 1)
        self.assertEqual(doc["verify"]["mismatches"], 0)
        self.assertEqual(doc["verify"]["compared"], 120)
        value, scan, due, code, channel = read_capture(capture)
        for c, (_, low, high) in enumerate(ranges):
            mine = channel == c
            np.testing.assert_array_equal(code[mine], wanted_codes(data[:, c], low, high))
            np.testing.assert_allclose(value[mine], low + code[mine] * (high - low) / 65536, rtol=0, atol=1e-12)

    def test_range_count_must_match(self):
        path = os.path.join(self.dir.name, "one.csv")
        with open(path, "w") as f:
            f.write("1\n2\n")
        for ranges in ["1,2", "1,x"]:
            with self.subTest(ranges):
                r = run(path, "--device", "QAN000", "--range", ranges, "--clock", "100")
                self.assertEqual(r.returncode, 64, r.stderr)
                self.assertTrue(r.stderr.startswith("tandrel-run: "), r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
