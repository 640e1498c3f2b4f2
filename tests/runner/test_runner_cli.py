#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-run on the simulated board, as a script runs it: its exit
statuses, its JSON read with Python's own parser, the board's capture
against the file quantised here, and a stop by signal."""

import csv
import json
import math
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave
from fractions import Fraction

import numpy as np

RUN = sys.argv.pop(1)
EXAMPLES = sys.argv.pop(1)
SINE = os.path.join(EXAMPLES, "sine.csv")


def run(*args, env=None, **kw):
    e = dict(os.environ)
    e.pop("QANDEX_CAPTURE", None)
    e.update(env or {})
    return subprocess.run([RUN, *args], capture_output=True, text=True, env=e, timeout=60, **kw)


def board(*args):
    return [*args, "--device", "QAN000", "--range", "1", "--clock", "100"]


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def wanted_code(v, low, high):
    """The nearest of 65536 codes over [low, high), ties to even, clamped."""
    if math.isnan(v):
        v = 0.0 if low < 0 else low
    x = (v - low) * 65536 / (high - low)
    return max(0, min(65535, round(x)))


def exact_code(v, low, high):
    """The nearest code to the float32 value v, worked out in exact fractions."""
    x = (Fraction(float(v)) - Fraction(low)) * 65536 / (Fraction(high) - Fraction(low))
    return max(0, min(65535, round(x)))


class Runner(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name, content):
        p = os.path.join(self.dir.name, name)
        with open(p, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())
        return p

    def test_summary_and_capture(self):
        capture = os.path.join(self.dir.name, "capture.csv")
        r = run(*board(SINE, "--repeat", "3", "--json", "--verify"), env={"QANDEX_CAPTURE": capture})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")  # no terminal: nothing but messages, and there are none
        doc = json.loads(r.stdout)
        self.assertEqual(doc["schema"], 1)
        self.assertEqual(doc["tool"], "tandrel-run")
        self.assertEqual(doc["backend"], "simulated")
        self.assertEqual(doc["range"], {"code": 1, "label": "-5 - +5V", "low": -5, "high": 5, "unit": "V"})
        self.assertEqual(doc["clock_us"], {"requested": 100, "actual": 100})
        with open(SINE, "rb") as f:
            import hashlib
            self.assertEqual(doc["file"]["sha256"], hashlib.sha256(f.read()).hexdigest())
        self.assertEqual(doc["file"]["samples"], 100)
        self.assertEqual(doc["file"]["format"], "text")
        self.assertEqual(doc["passes"], {"requested": 3, "done": 3})
        self.assertEqual(doc["events"]["end"], 1)
        self.assertGreaterEqual(doc["events"]["repeat_count"], 1)
        self.assertEqual(doc["result"], "completed")
        self.assertIsNone(doc["error"])
        self.assertRegex(doc["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?([+-]\d\d:\d\d|Z)$")
        self.assertGreater(doc["duration_s"], 0.029)
        v = doc["verify"]
        self.assertEqual((v["compared"], v["mismatches"], v["first_mismatch"]), (300, 0, None))
        # The capture, read here: every sample's code and due time against the file.
        with open(SINE) as f:
            values = [as_float32(float(line)) for line in f]
        rows = [line.split(",") for line in open(capture) if not line.startswith("#")]
        self.assertEqual(len(rows), 300)
        for k, (value, index, due, code) in enumerate(rows):
            self.assertEqual(int(index), k)
            self.assertEqual(int(code), wanted_code(values[k % 100], -5, 5), k)
            self.assertAlmostEqual(float(due), k * 100.0, places=3)

    def test_every_sample_accounted_for(self):
        """The run's own capture sees every sample the board produced, whatever
        the user's QANDEX_CAPTURE and its limit, and whole passes or not."""
        sine = (4.5 * np.sin(np.arange(1000) * 2 * np.pi / 1000)).astype(np.float32)
        npy = os.path.join(self.dir.name, "sine.npy")
        np.save(npy, sine)
        codes = [exact_code(v, -5, 5) for v in sine]
        user = os.path.join(self.dir.name, "user.csv")
        limited = {"QANDEX_CAPTURE": user, "QANDEX_CAPTURE_LIMIT": "10K"}
        cases = [
            # name, arguments, environment, scans, whole passes
            ("a duration past the user's capture limit", ["--duration", "0.3"], limited, 3000, 3),
            ("repeats past the limit", ["--repeat", "2"], limited, 2000, 2),
            ("a duration shorter than a pass", ["--duration", "0.01"], {}, 100, 0),
            ("samples: whole passes and a part", ["--samples", "2500"], {}, 2500, 2),
            ("a part pass alone", ["--samples", "7"], limited, 7, 0),
        ]
        for name, args, env, scans, passes in cases:
            with self.subTest(name):
                if os.path.exists(user):
                    os.unlink(user)
                r = run(*board(npy, *args, "--json", "--verify"), env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                doc = json.loads(r.stdout)
                v = doc["verify"]
                self.assertEqual((v["compared"], v["not_seen"], v["produced"], v["mismatches"]),
                                 (scans, 0, scans, 0), v)
                self.assertEqual(doc["scans"], {"requested": scans, "done": scans})
                self.assertEqual(doc["passes"]["done"], passes)
                self.assertEqual(doc["result"], "completed")
                if env:
                    # The user's capture, limited as asked, holds the run's first samples.
                    with open(user) as f:
                        rows = [line.split(",") for line in f if not line.startswith("#")]
                    self.assertLessEqual(os.path.getsize(user), 10240)
                    self.assertEqual(len(rows), min(scans, len(rows)))
                    for k, row in enumerate(rows):
                        self.assertEqual((int(row[1]) % 1000, int(row[3])), (k % 1000, codes[k % 1000]), k)

    def test_two_runs_with_one_capture_exported(self):
        """Two runs at once, as CI jobs that export one QANDEX_CAPTURE: each
        checks its own board's samples alone."""
        capture = os.path.join(self.dir.name, "shared.csv")
        ramp = os.path.join(self.dir.name, "ramp.csv")
        with open(ramp, "w", newline="") as f:
            csv.writer(f).writerows([[f"{-4 + 0.008 * k:.3f}"] for k in range(1000)])
        e = dict(os.environ, QANDEX_CAPTURE=capture, QANDEX_BOARDS="QAN000,QAN001")
        runs = [subprocess.Popen([RUN, f, "--device", dev, "--range", "1", "--clock", "20", "--repeat", "20",
                                  "--json", "--verify"], env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True)
                for f, dev in ((SINE, "QAN000"), (ramp, "QAN001"))]
        for p in runs:
            out, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 0, err)
            v = json.loads(out)["verify"]
            self.assertEqual((v["mismatches"], v["not_seen"]), (0, 0), v)
            self.assertEqual(v["compared"], v["produced"])
        self.assertGreater(os.path.getsize(capture), 0)  # the user's capture is written all the same

    def test_nothing_left_behind_when_killed(self):
        tmp = os.path.join(self.dir.name, "tmp")
        os.mkdir(tmp)
        e = dict(os.environ, TMPDIR=tmp)
        e.pop("QANDEX_CAPTURE", None)
        p = subprocess.Popen([RUN, *board(SINE, "--forever", "--verify")], env=e,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        p.kill()
        p.wait(timeout=30)
        self.assertEqual(os.listdir(tmp), [])

    def write_files(self):
        """Files as other tools write them, each with the way it is meant."""
        d = self.dir.name
        f = {}
        f["header4.csv"] = os.path.join(d, "header4.csv")
        with open(f["header4.csv"], "w", newline="") as out:
            w = csv.writer(out)
            w.writerow(["t", "a", "b", "c"])
            w.writerows([[k * 1e-3, 0.5, -0.5, 1.0] for k in range(50)])
        f["semicolon.csv"] = self.path("semicolon.csv", "a;b\n" + "".join(f"{k},5;1,0\n" for k in range(20)))
        raw = os.path.join(d, "raw.dat")
        np.full(100, 1.5, dtype="<f4").tofile(raw)
        f["raw.dat"] = raw
        f["savetxt.txt"] = os.path.join(d, "savetxt.txt")
        np.savetxt(f["savetxt.txt"], np.column_stack([np.linspace(0, 1, 20), np.linspace(1, 2, 20)]))
        f["mv.txt"] = self.path("mv.txt", "".join(f"{k} mV\n" for k in range(20)))
        f["v.txt"] = self.path("v.txt", "".join(f"{k / 10} V\n" for k in range(20)))
        f["two.npy"] = os.path.join(d, "two.npy")
        np.save(f["two.npy"], np.column_stack([np.linspace(-1, 1, 500), np.linspace(1, -1, 500)]).astype("<f4"))
        f["row.npy"] = os.path.join(d, "row.npy")
        np.save(f["row.npy"], np.linspace(-1, 1, 500).astype("<f4").reshape(1, 500))
        f["ones.npy"] = os.path.join(d, "ones.npy")
        np.save(f["ones.npy"], np.full(100, 1.0, dtype="<f8"))
        f["four.wav"] = os.path.join(d, "four.wav")
        with wave.open(f["four.wav"], "wb") as w:
            w.setnchannels(4)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(np.zeros(400, dtype="<i2").tobytes())
        f["wide.csv"] = self.path("wide.csv", "-6\n0\n5\n7\n")
        return f

    def test_files_played_as_meant_or_refused(self):
        f = self.write_files()
        cases = [
            # name, file, extra arguments, exit status, reason, file fields wanted in the JSON
            ("a header and 4 columns", "header4.csv", [], 65, "columns", {"trailing_text": 50, "columns": 1}),
            ("its column chosen", "header4.csv", ["--column", "b"], 0, None, {"columns": 4, "column": 3}),
            ("semicolons and decimal commas", "semicolon.csv", [], 65, "columns", {}),
            ("raw float32 read as text", "raw.dat", [], 65, "binary", {"binary": True}),
            ("raw float32 as it is", "raw.dat", ["--format", "f32"], 0, None, {"samples": 100}),
            ("savetxt's two columns", "savetxt.txt", [], 65, "columns", {}),
            ("millivolts on a volt range", "mv.txt", [], 65, "unit", {}),
            ("volts on a volt range", "v.txt", [], 0, None, {"samples": 20, "trailing_text": 0}),
            ("a 2-D .npy on one channel", "two.npy", [], 65, "columns", {"columns": 2}),
            ("a 2-D .npy's column", "two.npy", ["--column", "2"], 0, None, {"columns": 2, "column": 2}),
            ("a 1x500 .npy", "row.npy", [], 0, None, {"samples": 500, "columns": 1}),
            ("a 4-channel WAV on one channel", "four.wav", [], 65, "columns", {"columns": 4}),
            ("outside the range", "wide.csv", [], 0, None, {"outside_range": 2}),
            ("outside the range, --strict", "wide.csv", ["--strict"], 65, "outside_range", {}),
        ]
        for name, key, args, status, reason, fields in cases:
            with self.subTest(name):
                r = run(*board(f[key], *args, "--json", "--verify"))
                self.assertEqual(r.returncode, status, r.stderr)
                doc = json.loads(r.stdout)
                for field, value in fields.items():
                    self.assertEqual(doc["file"][field], value, field)
                if status:
                    self.assertEqual(len(r.stderr.strip().split("\n")), 1, r.stderr)
                    self.assertEqual(doc["result"], "error")
                    self.assertEqual((doc["error"]["status"], doc["error"]["reason"]), (status, reason))
                    self.assertTrue(doc["error"]["message"])
                    self.assertIsNone(doc["verify"])
                else:
                    self.assertEqual(doc["result"], "completed")
                    self.assertIsNone(doc["error"])
                    v = doc["verify"]
                    self.assertEqual((v["mismatches"], v["not_seen"]), (0, 0))

    def test_gain_on_every_format(self):
        f = self.write_files()
        capture = os.path.join(self.dir.name, "capture.csv")
        for key, fmt in (("ones.npy", []), ("v.txt", []), ("header4.csv", ["--column", "c"])):
            with self.subTest(key):
                if os.path.exists(capture):
                    os.unlink(capture)
                r = run(*board(f[key], *fmt, "--gain", "2", "--json", "--verify"), env={"QANDEX_CAPTURE": capture})
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(json.loads(r.stdout)["options"]["gain"], 2)
                with open(capture) as c:
                    codes = {int(line.split(",")[3]) for line in c}
                # The file's largest value, doubled.
                self.assertEqual(max(codes), exact_code(np.float32(2.0 * (1.9 if key == "v.txt" else 1.0)), -5, 5))

    def test_error_always_says_why(self):
        cases = [
            ("no such file", board(os.path.join(self.dir.name, "none.csv")), 66, "no_such_file", None),
            ("no such board", [SINE, "--device", "QAN001", "--range", "1", "--clock", "100"], 69, "no_such_board",
             ("QanInit", 10001)),
            ("no such real board", [SINE, "--device", "comedi5", "--range", "1", "--clock", "100"], 69,
             "no_such_board", ("QanInit", 10001)),
        ]
        for name, args, status, reason, library in cases:
            with self.subTest(name):
                r = run(*args, "--json")
                self.assertEqual(r.returncode, status, r.stderr)
                doc = json.loads(r.stdout)
                e = doc["error"]
                self.assertEqual((e["status"], e["reason"]), (status, reason))
                self.assertRegex(e["message"], r"^[ -~]+$")  # English, in plain ASCII
                if library:
                    self.assertEqual((e["function"], e["library_status"]), library)
                    self.assertTrue(e["library_message"])
                    self.assertIsNone(doc["clock_us"]["actual"])
                    self.assertNotIn("(kept", run(*args).stdout)
                else:
                    self.assertIsNone(e["function"])
        # A real board that is not there, said alike by the runner and the
        # library, and no clock kept by it, streamed or not.
        if not os.path.exists("/dev/comedi5"):
            loaded = os.path.exists("/sys/class/comedi") or os.path.exists("/proc/comedi")
            for args in ([SINE], ["-", "--format", "text"]):
                r = run(*args, "--device", "comedi5", "--range", "1", "--clock", "100", "--json", input="1\n")
                e = json.loads(r.stdout)["error"]
                self.assertEqual(e["message"], "comedi5: there is no such board: /dev/comedi5 does not exist, " +
                                 ("and comedi is loaded but no driver of it made this board" if loaded
                                  else "as comedi's kernel module is not loaded"))
                self.assertEqual(e["library_message"], "ボードcomedi5はありません。デバイスファイル/dev/comedi5がなく、" +
                                 ("comediは読み込まれていますが、このボードを作ったドライバがありません" if loaded
                                  else "comediのカーネルモジュールが読み込まれていません"))
                self.assertIsNone(json.loads(r.stdout)["clock_us"]["actual"])
                r = run(*args, "--device", "comedi5", "--range", "1", "--clock", "100", input="1\n")
                self.assertNotIn("(kept", r.stdout)
        # A usage error under --json is a JSON document too.
        r = run(SINE, "--device", "QAN000", "--json")
        self.assertEqual(r.returncode, 64)
        doc = json.loads(r.stdout)
        self.assertEqual((doc["result"], doc["error"]["status"], doc["error"]["reason"]), ("usage_error", 64, "usage"))
        # Every option as taken.
        doc = json.loads(run(*board(SINE, "--samples", "150", "--tolerance", "1", "--verify", "--json")).stdout)
        self.assertEqual(doc["options"], {"mode": "samples", "repeat": 0, "samples": 150, "duration_s": 0,
                                          "format": "auto", "column": None, "gain": 1, "strict": False,
                                          "verify": True, "tolerance": 1})

    def test_human_summary(self):
        r = run(*board(SINE))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("completed: "), r.stdout)
        self.assertIn("passes: 1 of 1", r.stdout)

    def test_exit_statuses(self):
        header = self.path("header.csv", "volts\n1\n2\n")
        comma = self.path("comma.csv", "a;b\n2,5;1\n")
        empty = self.path("empty.csv", "")
        # A WAV whose data chunk gives 0x7FFFFFF0 bytes and holds 8.
        cut = self.path("cut.wav", b"RIFF" + struct.pack("<I", 44) + b"WAVEfmt " +
                        struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16) + b"data" +
                        struct.pack("<I", 0x7FFFFFF0) + bytes(8))
        columns = self.path("columns.csv", "a,b\n1,2\n")
        cases = [
            ("done", board(SINE), {}, 0),
            ("no clock", [SINE, "--device", "QAN000", "--range", "1"], {}, 64),
            ("no such range", [SINE, "--device", "QAN000", "--range", "7V", "--clock", "100"], {}, 64),
            ("a clock the library refuses", [SINE, "--device", "QAN000", "--range", "1", "--clock", "0.5"], {}, 64),
            ("two modes", board(SINE, "--forever", "--repeat", "2"), {}, 64),
            ("no such column", board(columns, "--column", "c"), {}, 64),
            ("--strict: a header line", board(header, "--strict"), {}, 65),
            ("a decimal comma", board(comma, "--format", "csv"), {}, 65),
            ("no samples", board(empty), {}, 65),
            ("a WAV cut short", board(cut), {}, 65),
            ("no such file", board(os.path.join(self.dir.name, "none.csv")), {}, 66),
            ("no such board", [SINE, "--device", "QAN001", "--range", "1", "--clock", "100"], {}, 69),
        ]
        for name, args, env, status in cases:
            with self.subTest(name):
                r = run(*args, "--json", env=env)
                self.assertEqual(r.returncode, status, r.stderr)
                if status != 0:
                    lines = r.stderr.strip().split("\n")
                    self.assertEqual(len(lines), 1, r.stderr)
                    self.assertTrue(lines[0].startswith("tandrel-run: "), r.stderr)
                if status >= 65:
                    doc = json.loads(r.stdout)
                    self.assertEqual(doc["result"], "error")
        # The reader's exact reason why a file cannot be opened.
        for name, why in (("none.csv", "no such file"), (".", "is a folder"), ("/dev/null", "is not a regular file")):
            with self.subTest(name):
                r = run(*board(os.path.join(self.dir.name, name)))
                self.assertTrue(r.stderr.endswith(": cannot be opened: " + why + "\n"), r.stderr)
        # The library's own words, in the summary.
        r = run(SINE, "--device", "QAN001", "--range", "1", "--clock", "100", "--json")
        err = json.loads(r.stdout)["error"]
        self.assertEqual((err["function"], err["library_status"]), ("QanInit", 10001))
        self.assertTrue(err["message"])

    def test_not_numbers_counted(self):
        p = self.path("header.csv", "volts\n1\n\n2\n")
        r = run(*board(p, "--json"))
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual((doc["file"]["samples"], doc["file"]["not_numbers"]), (4, 2))

    def test_outside_range(self):
        p = self.path("wide.csv", "-6\n0\n5\n7\n")
        doc = json.loads(run(*board(p, "--json")).stdout)
        self.assertEqual(doc["file"]["outside_range"], 2)

    def stop_forever(self, sig, status, ignored=False):
        capture = os.path.join(self.dir.name, "capture.csv")
        e = dict(os.environ, QANDEX_CAPTURE=capture)
        # A background job of a shell that is not interactive inherits SIGINT ignored.
        start = (lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)) if ignored else None
        p = subprocess.Popen([RUN, *board(SINE, "--forever", "--json", "--verify")], env=e,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=start)
        # Stopped once the output runs, that is once the capture has samples.
        until = time.monotonic() + 20
        while time.monotonic() < until and (not os.path.exists(capture) or os.path.getsize(capture) < 40000):
            time.sleep(0.05)
        p.send_signal(sig)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, status, err)
        doc = json.loads(out)
        self.assertEqual(doc["result"], "interrupted")
        self.assertEqual(doc["passes"]["requested"], 0)
        self.assertGreaterEqual(doc["passes"]["done"], 10)
        self.assertEqual(doc["verify"]["mismatches"], 0)
        self.assertGreaterEqual(doc["verify"]["compared"], 1000)
        # Every sample produced until the stop was checked.
        self.assertEqual(doc["verify"]["compared"], doc["verify"]["produced"])
        self.assertEqual(doc["scans"]["done"], doc["verify"]["produced"])
        self.assertEqual((doc["error"]["status"], doc["error"]["reason"]), (status, "interrupted"))
        # The board is free at once for the next run.
        r = run(*board(SINE))
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_sigterm_during_forever(self):
        self.stop_forever(signal.SIGTERM, 143)

    def test_sigint_during_forever(self):
        self.stop_forever(signal.SIGINT, 130)

    def test_sighup_during_forever(self):
        self.stop_forever(signal.SIGHUP, 129)

    def test_sigint_inherited_ignored_still_stops(self):
        self.stop_forever(signal.SIGINT, 130, ignored=True)

    def test_progress_on_a_terminal(self):
        import pty
        master, slave = pty.openpty()
        p = subprocess.Popen([RUN, *board(SINE, "--duration", "0.6")], stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        out, _ = p.communicate(timeout=30)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        os.close(master)
        self.assertEqual(p.returncode, 0)
        # One line, rewritten in place, ended once.
        text = seen.decode()
        self.assertRegex(text, r"\rpasses \d+  elapsed \d+\.\d s  samples \d+")
        self.assertEqual(text.count("\n"), 1, text)
        self.assertTrue(out.startswith(b"completed: "))

    def test_duration(self):
        doc = json.loads(run(*board(SINE, "--duration", "0.3", "--json")).stdout)
        self.assertEqual(doc["result"], "completed")
        self.assertGreaterEqual(doc["duration_s"], 0.3)
        self.assertLess(doc["duration_s"], 2.0)
        self.assertGreaterEqual(doc["passes"]["done"], 20)

    def test_several_channels(self):
        rows = [(0.1 * k, -0.2 * k, 4.0 - k) for k in range(8)]
        p = self.path("three.csv", "a,b,c\n" + "".join(f"{a},{b},{c}\n" for a, b, c in rows))
        capture = os.path.join(self.dir.name, "capture.csv")
        env = {"QANDEX_BOARDS": "QAN000:3", "QANDEX_CAPTURE": capture}
        r = run(*board(p, "--channels", "0,1,2", "--repeat", "2", "--json", "--verify"), env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual(doc["channels"], [0, 1, 2])
        self.assertEqual(doc["file"]["samples"], 8)
        self.assertEqual(doc["passes"]["done"], 2)
        self.assertEqual([(c["channel"], c["compared"], c["mismatches"]) for c in doc["verify"]["channels"]],
                         [(0, 16, 0), (1, 16, 0), (2, 16, 0)])
        # The capture, read here: a line a channel, the channels of a scan in order.
        lines = [line.strip().split(",") for line in open(capture)]
        self.assertEqual(len(lines), 48)
        for i, (value, scan, due, code, channel) in enumerate(lines):
            k, c = divmod(i, 3)
            self.assertEqual((int(scan), int(channel)), (k, c))
            self.assertEqual(int(code), wanted_code(as_float32(rows[k % 8][c]), -5, 5), (k, c))
            self.assertAlmostEqual(float(due), k * 100.0, places=3)
        # Channels beyond the file's columns, or beyond the board's.
        self.assertEqual(run(*board(p, "--channels", "0,1,2,3"), env={"QANDEX_BOARDS": "QAN000:4"}).returncode, 65)
        r = run(*board(p, "--channels", "0,1,2", "--json"))
        self.assertEqual(r.returncode, 69, r.stderr)
        self.assertEqual(json.loads(r.stdout)["error"]["function"], "QanSetAoChannels")
        self.assertEqual(run(*board(p, "--channels", "0,2")).returncode, 64)

    def test_narrowed_in_every_wide_format(self):
        # Values that the float32 which the library takes sometimes moves
        # onto the edge between two codes, where the converter takes the even
        # one: counted here in exact fractions, an exact tie taking either code.
        rng = np.random.default_rng(7)
        values = rng.uniform(-4.9, 4.9, 40000)
        ints = rng.integers(-2**31, 2**31, 40000, dtype=np.int64)

        def codes(x):
            q = (x + 5) * 65536 / 10
            low = math.floor(q)
            return {low, low + 1} if q - low == Fraction(1, 2) else {round(q)}

        def narrowed(exact):
            return sum(exact_code(np.float32(float(e)), -5, 5) not in codes(e) for e in exact)

        text = "".join(f"{v!r}\n" for v in values)
        np.save(os.path.join(self.dir.name, "f8.npy"), values)
        np.save(os.path.join(self.dir.name, "f4.npy"), values.astype(np.float32))
        with wave.open(os.path.join(self.dir.name, "i32.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(4)
            w.setframerate(1000)
            w.writeframes(ints.astype("<i4").tobytes())
        decimals = [Fraction(line) for line in text.split()]
        cases = [
            ("text", self.path("v.txt", text), [], decimals),
            ("CSV", self.path("v.csv", "volts\n" + text), ["--format", "csv"], decimals),
            ("float64 .npy", os.path.join(self.dir.name, "f8.npy"), [], [Fraction(float(v)) for v in values]),
            ("32-bit WAV", os.path.join(self.dir.name, "i32.wav"), [], [Fraction(int(i), 2**31) for i in ints]),
            ("float32 .npy", os.path.join(self.dir.name, "f4.npy"), [], []),
        ]
        for name, p, how, exact in cases:
            with self.subTest(name):
                want = narrowed(exact)
                if exact:
                    self.assertGreater(want, 0)  # the case shows something
                args = [p, *how, "--device", "QAN000", "--range", "1", "--clock", "10", "--verify"]
                r = run(*args, "--json")
                self.assertEqual(r.returncode, 0, r.stderr)
                doc = json.loads(r.stdout)
                self.assertEqual((doc["file"]["samples"], doc["file"]["narrowed"]), (40000, want))
                # Checked against what the library was given, as ever.
                self.assertEqual(doc["verify"]["mismatches"], 0)
                self.assertIn(f", {want} samples narrowed to another code,", run(*args).stdout)

    def test_other_formats(self):
        # NumPy's format version 1, written out by hand: three rows of two float32 columns.
        header = b"{'descr': '<f4', 'fortran_order': False, 'shape': (3, 2), }"
        header += b" " * (63 - (10 + len(header)) % 64) + b"\n"
        npy = self.path("two.npy", b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header +
                        struct.pack("<6f", 0.0, 1.0, 2.0, -1.0, 4.0, 0.5))
        doc = json.loads(run(*board(npy, "--column", "2", "--json", "--verify")).stdout)
        self.assertEqual((doc["file"]["format"], doc["file"]["samples"]), ("npy", 3))
        self.assertEqual(doc["verify"]["mismatches"], 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
