#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-run on comedi0, inside the test VM where it is the kernel's
virtual board comedi_test: a run, --verify through its loopback at a clock
slow enough for every sample to be seen, on one channel and on two, on two
boards started together (comedi0 and comedi1), a range the board lacks, a board
held by a second process, and a board the user may not open."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RUN = sys.argv.pop(1)


def run(*args, **kw):
    return subprocess.run([RUN, *args], capture_output=True, text=True, timeout=120, **kw)


def comedi(path, *args, clock="1000", range_="1"):
    return [path, "--device", "comedi0", "--range", range_, "--clock", clock, "--json", *args]


class RunnerOnComedi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()  # the VM's /tmp: the project is read-only there
        # Twenty distinct values, so that a sample out of its place shows.
        cls.values = [round(-4.5 + 0.47 * ((7 * i) % 20), 4) for i in range(20)]
        os.chmod(cls.dir.name, 0o755)  # readable by the user without the board
        cls.file = os.path.join(cls.dir.name, "steps.csv")
        with open(cls.file, "w") as f:
            f.write("".join(f"{v}\n" for v in cls.values))

    def test_run(self):
        r = run(*comedi(self.file, "--repeat", "3"))
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual((doc["backend"], doc["device"], doc["result"]), ("comedi", "comedi0", "completed"))
        self.assertEqual(doc["clock_us"], {"requested": 1000, "actual": 1000})
        self.assertEqual(doc["passes"], {"requested": 3, "done": 3})
        self.assertEqual(doc["events"]["end"], 1)
        self.assertGreater(doc["duration_s"], 0.059)

    def test_verify_at_a_slow_clock(self):
        r = run(*comedi(self.file, "--verify", clock="40000"))
        self.assertEqual(r.returncode, 0, r.stderr)
        v = json.loads(r.stdout)["verify"]
        self.assertIn("loopback", v["method"])
        self.assertEqual(v["mismatches"], 0, v)
        self.assertEqual(v["compared"] + v["not_seen"], 20, v)
        self.assertGreaterEqual(v["compared"], 15, v)

    def test_verify_on_two_channels(self):
        two = os.path.join(self.dir.name, "two.csv")
        with open(two, "w") as f:
            f.write("left,right\n" + "".join(f"{v},{-v / 2}\n" for v in self.values[:10]))
        r = run(*comedi(two, "--channels", "0,1", "--verify", clock="40000"))
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual(doc["channels"], [0, 1])
        v = doc["verify"]
        self.assertEqual(v["mismatches"], 0, v)
        self.assertEqual([c["channel"] for c in v["channels"]], [0, 1])
        self.assertEqual(v["compared"] + v["not_seen"], 20, v)
        self.assertGreaterEqual(min(c["compared"] for c in v["channels"]), 7, v)

    def test_verify_on_two_boards_started_together(self):
        r = run(*comedi(self.file, "--device", "comedi1", "--verify", clock="40000"))
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual(doc["result"], "completed")
        self.assertEqual([b["device"] for b in doc["boards"]], ["comedi0", "comedi1"])
        for b in doc["boards"]:
            v = b["verify"]
            self.assertEqual((b["result"], b["backend"], b["start_ns"]), ("completed", "comedi", None))
            self.assertIn("loopback", v["method"])
            self.assertEqual(v["mismatches"], 0, v)
            self.assertEqual(v["compared"] + v["not_seen"], 20, v)
            self.assertGreaterEqual(v["compared"], 15, v)

    def test_verify_on_a_board_that_is_not_there(self):
        args = comedi(self.file, "--verify", clock="40000")
        args[args.index("comedi0")] = "comedi2"  # the VM has comedi0 and comedi1
        r = run(*args)
        self.assertEqual(r.returncode, 69, r.stderr)
        self.assertNotIn("analog input", r.stderr)  # the board's absence, not a loopback it lacks
        error = json.loads(r.stdout)["error"]
        self.assertEqual((error["function"], error["library_status"]), ("QanInit", 10001))
        self.assertEqual(error["reason"], "no_such_board")
        self.assertIn("/dev/comedi2 does not exist", error["message"])

    def test_verify_refuses_a_fast_clock(self):
        r = run(*comedi(self.file, "--verify", clock="1000"))
        self.assertEqual(r.returncode, 64, r.stderr)
        self.assertIn("40000 us", r.stderr)
        self.assertEqual(len(r.stderr.strip().split("\n")), 1)

    def test_a_range_the_board_lacks(self):
        r = run(*comedi(self.file, range_="0 - +10V"))
        self.assertEqual(r.returncode, 69, r.stderr)
        err = json.loads(r.stdout)["error"]
        self.assertEqual((err["function"], err["library_status"]), ("QanSetAoRangeAll", 10017))
        self.assertIn("-5 - +5V", err["library_message"])  # the library's text names what the board offers
        self.assertEqual(err["reason"], "board_range")

    def test_a_board_held_by_another_process(self):
        first = subprocess.Popen([RUN, *comedi(self.file, "--forever")], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(2.0)  # time for the first to start its output, on a loaded machine too
            r = run(*comedi(self.file))
            self.assertEqual(r.returncode, 69, r.stderr)
            self.assertIn("busy", json.loads(r.stdout)["error"]["message"])
        finally:
            first.send_signal(signal.SIGTERM)
            out, err = first.communicate(timeout=30)
        self.assertEqual(first.returncode, 143, err)
        self.assertEqual(json.loads(out)["result"], "interrupted")
        # Released on the way out: the next run finds the board free.
        r = run(*comedi(self.file))
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_board_one_may_not_open(self):
        # The user without the board runs a copy of the program and of the build's libraries that it may
        # read: the build's own folder may be closed to others (a clone in a folder of mode 700).
        own = os.path.join(self.dir.name, "copy")
        os.makedirs(own, exist_ok=True)
        for line in subprocess.run(["ldd", RUN], capture_output=True, text=True, check=True).stdout.splitlines():
            name, _, found = (line.split() + ["", "", ""])[:3]
            if _ == "=>" and not found.startswith(("/lib", "/usr")):
                shutil.copy(found, os.path.join(own, name))
        program = shutil.copy(RUN, own)
        mode = os.stat("/dev/comedi0").st_mode
        os.chmod("/dev/comedi0", 0o600)
        try:
            r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
                                *comedi(self.file)], capture_output=True, text=True, timeout=60,
                               env={**os.environ, "LD_LIBRARY_PATH": own})
        finally:
            os.chmod("/dev/comedi0", mode & 0o7777)
        self.assertEqual(r.returncode, 77, r.stderr)
        self.assertIn("iocard", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
