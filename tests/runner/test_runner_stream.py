#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-run's ranges for each channel, streams and boards started
together, on the simulated board, as a script runs it: its JSON read with
Python's own parser and the board's capture checked against numpy."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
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


def capture_rows(path, boards):
    """The capture's sample lines: scan, code, channel, and the board's place in boards by the line's board
    column, which a board's lines have once it knows that other boards write the file too (-1 before)."""
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            value, scan, due, code, channel, *board = line.rstrip("\n").split(",")
            place = boards.index(board[0].strip().removeprefix("board ")) if board else -1
            rows.append((int(scan), int(code), int(channel), place))
    return np.array(rows, dtype=np.int64).reshape(-1, 4).T


class Together(unittest.TestCase):
    BOARDS = "QAN000:2,QAN001:2,QAN002:2"

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        rng = np.random.default_rng(11)
        self.data = rng.uniform(-4.9, 4.9, size=(1500, 2)).astype(np.float32)
        self.path = os.path.join(self.dir.name, "two.npy")
        np.save(self.path, self.data)
        self.capture = os.path.join(self.dir.name, "capture.csv")

    def tearDown(self):
        self.dir.cleanup()

    def play(self, devices, *extra):
        args = [self.path, "--channels", "0,1", "--range", "1", "--clock", "20", "--verify", "--json", *extra]
        for d in devices:
            args += ["--device", d]
        return run(*args, env={"QANDEX_BOARDS": self.BOARDS, "QANDEX_CAPTURE": self.capture})

    def test_the_same_file_on_three_boards_started_together(self):
        r = self.play(["QAN000", "QAN001", "QAN002"], "--repeat", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual(doc["result"], "completed")
        boards = doc["boards"]
        self.assertEqual([b["device"] for b in boards], ["QAN000", "QAN001", "QAN002"])
        for b in boards:
            self.assertEqual((b["result"], b["scans"]["done"], b["passes"]["done"]), ("completed", 3000, 2))
            v = b["verify"]
            self.assertEqual((v["compared"], v["produced"], v["not_seen"], v["mismatches"]), (6000, 6000, 0, 0))
        # Their first scans fell due at one instant of the library's clock.
        self.assertEqual(len({b["start_ns"] for b in boards}), 1, boards)
        # The capture, one file for the three: each scan's sample of each channel three times, each the nearest
        # code, and no board's twice.
        scan, code, channel, board = capture_rows(self.capture, ["QAN000", "QAN001", "QAN002"])
        self.assertEqual(len(scan), 3 * 2 * 3000)
        wanted = wanted_codes(self.data, -5, 5)
        np.testing.assert_array_equal(code, wanted[scan % 1500, channel])
        self.assertTrue((np.bincount(scan * 2 + channel) == 3).all())
        named = board >= 0
        self.assertGreater(named.sum(), len(scan) // 2)
        self.assertLessEqual(np.bincount(((board * 3000 + scan) * 2 + channel)[named]).max(), 1)

    def test_a_board_not_there_leaves_none_playing(self):
        r = self.play(["QAN000", "QAN009", "QAN001"])
        self.assertEqual(r.returncode, 69, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual((doc["result"], doc["error"]["reason"]), ("error", "no_such_board"))
        self.assertIn("QAN009", doc["error"]["message"])
        reasons = [(b["device"], b["error"]["reason"], b["scans"]["done"]) for b in doc["boards"]]
        self.assertEqual(reasons, [("QAN000", "not_started", 0), ("QAN009", "no_such_board", 0),
                                   ("QAN001", "not_started", 0)])
        self.assertFalse(os.path.exists(self.capture) and os.path.getsize(self.capture), "a board played")

    def test_a_signal_stops_every_board(self):
        e = dict(os.environ, QANDEX_BOARDS=self.BOARDS)
        e.pop("QANDEX_CAPTURE", None)
        p = subprocess.Popen([RUN, self.path, "--device", "QAN000", "--device", "QAN001", "--channels", "0,1",
                              "--range", "1", "--clock", "20", "--forever", "--verify", "--json"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=e)
        time.sleep(1.0)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 130, err)
        doc = json.loads(out)
        self.assertEqual(doc["result"], "interrupted")
        for b in doc["boards"]:
            self.assertEqual(b["result"], "interrupted")
            self.assertGreater(b["scans"]["done"], 1500)
            v = b["verify"]
            self.assertEqual((v["compared"], v["mismatches"], v["not_seen"]), (v["produced"], 0, 0))

    def test_several_boards_need_a_file(self):
        r = run("-", "--format", "f32", "--device", "QAN000", "--device", "QAN001", "--range", "0", "--clock", "10",
                input="")
        self.assertEqual(r.returncode, 64, r.stderr)
        r = run(self.path, "--device", "QAN000", "--device", "QAN000", "--range", "0", "--clock", "10")
        self.assertEqual(r.returncode, 64, r.stderr)
        self.assertIn("twice", r.stderr)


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


# Writes a float32 .npy of `scans` rows of `channels` columns through a map of the file, a block at a time:
# row k of column c is 9 sin(k / 1000 + c) + k mod 7 / 10.
WRITE_NPY = r"""
import sys
import numpy as np
path, scans, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = np.lib.format.open_memmap(path, mode="w+", dtype="<f4", shape=(scans, channels))
for k in range(0, scans, 1 << 20):
    i = np.arange(k, min(k + (1 << 20), scans))[:, None]
    data[k:k + len(i)] = 9 * np.sin(i / 1000.0 + np.arange(channels)) + (i % 7) / 10.0
data.flush()
"""


def generate(total, stall=0.0):
    return subprocess.Popen(["/usr/bin/python3", "-c", GENERATOR, str(total), str(stall)], stdout=subprocess.PIPE)


def measured(args, stdin=None, env=None):
    """tandrel-run with args; its output, standard error, exit status and its own peak resident memory in KiB
    (which counts this process's at the fork, kept small: numpy's files are written by processes of their own)."""
    e = dict(os.environ)
    e.pop("QANDEX_CAPTURE", None)
    e.update(env or {})
    with tempfile.TemporaryFile("w+") as err:
        p = subprocess.Popen([RUN, *args], stdin=stdin, stdout=subprocess.PIPE, stderr=err, text=True, env=e)
        out = p.stdout.read()
        p.stdout.close()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return out, err.read(), p.returncode, usage.ru_maxrss


def stream(generator, *args, env=None):
    """tandrel-run reading the generator's output: as measured() says."""
    try:
        return measured(["-", "--format", "f32", *args], stdin=generator.stdout, env=env)
    finally:
        generator.stdout.close()
        generator.kill()
        generator.wait()


class Streams(unittest.TestCase):
    def test_a_stream_longer_than_the_memory_verified_as_it_plays(self):
        # More samples than the board's memory holds, at 1 us; a sanitizer's build, slower, takes fewer at 20 us.
        total, clock = (2**20, "20") if SANITIZED else (64 * 2**20 + 2**20, "1")
        out, err, status, peak = stream(generate(total), "--device", "QAN000", "--range", "0", "--clock", clock,
                                        "--verify", "--json")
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
        print(f"stream of {total} samples at {clock} us: peak resident memory {peak / 1024:.1f} MiB",
              file=sys.stderr)
        if not SANITIZED:
            self.assertLess(peak * 1024, 4 * total // 2)  # far less than the stream's samples

    @unittest.skipIf(SANITIZED, "a stream of 64 Mi samples at 1 us is for the plain build")
    def test_a_file_longer_than_the_memory_streamed_from_the_disk(self):
        # 17 Mi scans of four channels, 68157440 samples: more than the board's memory, played from the file
        # a piece at a time. numpy writes it, in a process of its own so that this one stays small: a child's
        # peak memory counts its parent's at the fork.
        channels, scans = 4, (64 * 2**20 + 2**20) // 4
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "long.npy")
            subprocess.run(["/usr/bin/python3", "-c", WRITE_NPY, path, str(scans), str(channels)], check=True)
            out, said, status, peak = measured([path, "--device", "QAN000", "--channels", "0,1,2,3", "--range", "0",
                                                "--clock", "1", "--verify", "--json"], env={"QANDEX_BOARDS": "QAN000:4"})
        doc = json.loads(out)
        if doc["result"] == "board_error":  # a host too loaded for 4 samples a microsecond: said as such
            self.assertGreater(doc["events"]["clock_error"], 0, said)
        else:
            self.assertEqual((status, doc["result"]), (0, "completed"), said)
        self.assertEqual(doc["stream"], {"scans": scans, "underruns": 0, "underrun_scan": None})
        v = doc["verify"]
        total = scans * channels
        self.assertEqual((v["compared"], v["produced"], v["mismatches"], v["not_seen"]), (total, total, 0, 0))
        self.assertEqual([c["compared"] for c in v["channels"]], [scans] * channels)
        print(f"stream of {total} samples from a file at 1 us on {channels} channels: peak resident memory "
              f"{peak / 1024:.1f} MiB (the file is {total * 4 / 2**20:.0f} MiB)", file=sys.stderr)
        self.assertLess(peak * 1024, total * 4 // 4)  # far less than the file

    def test_a_stalled_pipe_is_an_underrun(self):
        out, err, status, _ = stream(generate(200000, stall=8), "--device", "QAN000", "--range", "0", "--clock", "10",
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
            out, err, status, _ = stream(generate(150000), "--device", "QAN000", "--range", "0", "--clock", "10",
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
