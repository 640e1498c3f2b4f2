#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-run's ranges for each channel, streams and boards started
together, on the simulated board, as a script runs it: its JSON read with
Python's own parser and the board's capture checked against numpy."""

import json
import os
import resource
import subprocess
import sys
import tempfile
import unittest

import numpy as np

RUN = sys.argv.pop(1)
SANITIZED = bool(os.environ.get("TANDREL_SANITIZED"))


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
    with open(path) as f:
        rows = [line.split(",") for line in f if not line.startswith("#")]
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


# A generator of float32 samples on its standard output: sample k is
# 9 sin(k / 1000) + k mod 7 / 10, written in pieces; it stalls (holds the pipe
# open, writing nothing) for `stall` seconds after `total` samples.
GENERATOR = r"""
import sys, time
import numpy as np
total, stall = int(sys.argv[1]), float(sys.argv[2])
out = sys.stdout.buffer
k = 0
while k < total:
    n = min(1 << 16, total - k)
    i = np.arange(k, k + n)
    out.write((9 * np.sin(i / 1000.0) + (i % 7) / 10.0).astype("<f4").tobytes())
    k += n
out.flush()
time.sleep(stall)
"""


def generate(total, stall=0.0):
    return subprocess.Popen(["/usr/bin/python3", "-c", GENERATOR, str(total), str(stall)], stdout=subprocess.PIPE)


def stream(generator, *args, env=None):
    """tandrel-run reading the generator's output; its output, exit status and peak resident memory in bytes."""
    e = dict(os.environ)
    e.pop("QANDEX_CAPTURE", None)
    e.update(env or {})
    p = subprocess.Popen([RUN, "-", "--format", "f32", *args], stdin=generator.stdout, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, env=e)
    generator.stdout.close()
    out, err = p.communicate(timeout=600)
    generator.kill()
    generator.wait()
    return out, err, p.returncode


class Streams(unittest.TestCase):
    def test_a_stream_longer_than_the_memory_verified_as_it_plays(self):
        # More samples than the board's memory holds, at 1 us; a sanitizer's build, slower, takes fewer at 20 us.
        total, clock = (2**20, "20") if SANITIZED else (64 * 2**20 + 2**20, "1")
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        out, err, status = stream(generate(total), "--device", "QAN000", "--range", "0", "--clock", clock,
                                  "--verify", "--json")
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB, the largest child so far
        doc = json.loads(out)
        # A host too loaded for the engine to keep up with 1 us is a clock error, said as such; never an underrun.
        if doc["result"] == "board_error":
            self.assertGreater(doc["events"]["clock_error"], 0, err)
            self.assertEqual(status, 1, err)
        else:
            self.assertEqual((status, doc["result"]), (0, "completed"), err)
        self.assertEqual(doc["stream"], {"scans": total, "underruns": 0, "underrun_scan": None})
        v = doc["verify"]
        self.assertEqual((v["compared"], v["mismatches"], v["timing_mismatches"]), (total, 0, 0))
        print(f"stream of {total} samples at {clock} us: peak resident memory of the largest child "
              f"{peak / 1024:.1f} MiB (before: {before / 1024:.1f} MiB)", file=sys.stderr)
        if not SANITIZED:
            self.assertLess(peak * 1024, 4 * total // 2)  # far less than the stream's samples

    def test_a_stalled_pipe_is_an_underrun(self):
        out, err, status = stream(generate(200000, stall=8), "--device", "QAN000", "--range", "0", "--clock", "10",
                                  "--verify", "--json")
        self.assertEqual(status, 1, err)
        doc = json.loads(out)
        self.assertEqual(doc["result"], "underrun")
        self.assertEqual(doc["stream"], {"scans": 200000, "underruns": 1, "underrun_scan": 200000})
        self.assertEqual((doc["verify"]["compared"], doc["verify"]["mismatches"]), (200000, 0))
        self.assertIn("ran dry at scan 200000", err)

    def test_a_stream_verify_needs_no_file_and_no_capture_setting(self):
        # The user's capture, limited to 10 KB, is written beside the run's own, which it cannot cut short.
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as mine:
            capture = os.path.join(mine, "capture.csv")
            env = {"TMPDIR": tmp, "QANDEX_CAPTURE": capture, "QANDEX_CAPTURE_LIMIT": "10K"}
            out, err, status = stream(generate(150000), "--device", "QAN000", "--range", "0", "--clock", "10",
                                      "--verify", "--json", env=env)
            self.assertEqual(status, 0, err)
            v = json.loads(out)["verify"]
            self.assertEqual((v["compared"], v["mismatches"], v["not_seen"], v["produced"]), (150000, 0, 0, 150000))
            self.assertEqual(os.listdir(tmp), [])
            self.assertLessEqual(os.path.getsize(capture), 10 * 1024)

    def test_text_and_i16_from_standard_input(self):
        rng = np.random.default_rng(3)
        data = rng.uniform(-6, 6, size=(3000, 2)).astype(np.float32)
        cases = [
            ("text", "".join(f"{a:.9g},{b:.9g}\n" for a, b in data).encode(), data),
            ("i16", (data / 8 * 32767).astype("<i2").tobytes(), None),
        ]
        for fmt, payload, values in cases:
            with self.subTest(fmt), tempfile.TemporaryDirectory() as d:
                capture = os.path.join(d, "capture.csv")
                args = ["-", "--format", fmt, "--device", "QAN000", "--channels", "0,1", "--range", "1,0",
                        "--clock", "20", "--json"]
                if fmt == "i16":
                    args += ["--gain", "8"]
                    values = ((data / 8 * 32767).astype("<i2").astype(np.float64) / 32768 * 8).astype(np.float32)
                r = subprocess.run([RUN, *args], input=payload, capture_output=True, timeout=120,
                                   env=dict(os.environ, QANDEX_BOARDS="QAN000:2", QANDEX_CAPTURE=capture))
                self.assertEqual(r.returncode, 0, r.stderr)
                doc = json.loads(r.stdout)
                self.assertEqual(doc["stream"]["scans"], 3000)
                value, scan, due, code, channel = read_capture(capture)
                for c, (low, high) in enumerate([(-5, 5), (-10, 10)]):
                    np.testing.assert_array_equal(code[channel == c], wanted_codes(values[:, c], low, high))
                np.testing.assert_allclose(due, scan * 20, atol=1e-3)

    def test_standard_input_needs_a_format(self):
        for args in [[], ["--format", "wav"], ["--format", "f32", "--repeat", "2"]]:
            with self.subTest(args):
                r = run("-", "--device", "QAN000", "--range", "0", "--clock", "10", *args, input="1\n")
                self.assertEqual(r.returncode, 64, r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
