#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-measure on the simulated board, as a script runs it.

Errors are planted in the board's analog model (QANDEX_ANALOG) and must come
back within the stated tolerances (offset 0.05 LSB, gain 0.01 % of full
scale, a bow 0.1 LSB, a wide code's DNL at its code, SINAD 0.2 dB of theory);
the JSON's keys are the documented ones, the JUnit report is read with
Python's own XML parser, and limits pass and fail as they say:
    /usr/bin/python3 test_measure_cli.py BUILD/measurer/tandrel-measure
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "tandrel-measure"
LSB = 20 / 65536  # of the +-10 V range
STATIC_KEYS = ["offset_lsb", "offset_pct_fs", "gain_error_lsb", "gain_error_pct_fs", "inl_endpoint_lsb",
               "inl_best_fit_lsb", "dnl_lsb", "monotonic", "missing_codes", "noise_lsb"]
DYNAMIC_KEYS = ["snr_db", "sinad_db", "thd_db", "sfdr_db", "enob"]


class Measure(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def run_tool(self, *args, model=None, expect=0):
        env = dict(os.environ, QANDEX_BOARDS="QAN000", XDG_CONFIG_HOME=self.dir.name, TMPDIR=self.dir.name,
                   QT_QPA_PLATFORM="offscreen")
        env.pop("QANDEX_CAPTURE", None)
        env.pop("QANDEX_ANALOG", None)
        if model:
            env["QANDEX_ANALOG"] = "QAN000:" + model
        done = subprocess.run([TOOL, "--device", "QAN000", "--range", "0", *args], env=env, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, expect, done.stderr + done.stdout)
        return done

    def figures(self, *args, model=None, expect=0):
        done = self.run_tool(*args, "--json", model=model, expect=expect)
        self.assertEqual(done.stderr, "")  # no terminal: no progress
        return json.loads(done.stdout)

    def test_planted_static_errors_come_back(self):
        cases = [
            # model, expected offset LSB, gain % FS, end-point INL LSB, noise LSB
            ("", 0, 0, 0, None),
            ("offset=0.0011", 0.0011 / LSB, 0, 0, None),
            ("gain=0.002", 0, 0.2, 0, None),
            ("inl=1.5", 0, 0, 1.5, None),
            ("offset=-0.002:gain=-0.0005:inl=-0.8:noise=0.2:seed=3", -0.002 / LSB, -0.05, -0.8, 0.2),
        ]
        for model, offset, gain, bow, noise in cases:
            with self.subTest(model=model):
                doc = self.figures("--static", "--codes", "1025", "--average", "16", model=model)
                f = {k: v["value"] for k, v in doc["figures"].items()}
                self.assertEqual(list(doc["figures"]), STATIC_KEYS)
                self.assertAlmostEqual(f["offset_lsb"], offset, delta=0.05)
                self.assertAlmostEqual(f["offset_pct_fs"], offset / 655.36, delta=0.05 / 655.36)
                self.assertAlmostEqual(f["gain_error_pct_fs"], gain, delta=0.01)
                self.assertAlmostEqual(f["gain_error_lsb"], gain / 100 * 65535, delta=0.01 / 100 * 65535)
                # The worst code's INL: the bow, and with noise the mean of 16 readings' (4 sigma).
                self.assertAlmostEqual(f["inl_endpoint_lsb"], bow, delta=0.1 + 4 * (noise or 0) / 4)
                self.assertTrue(f["monotonic"])
                self.assertEqual(f["missing_codes"], 0)
                if noise:
                    self.assertAlmostEqual(f["noise_lsb"], noise, delta=0.01)
                else:
                    self.assertAlmostEqual(f["noise_lsb"], 0, delta=1e-9)
                for v in doc["figures"].values():
                    self.assertIsNone(v["limit"])
                    self.assertIsNone(v["pass"])

    def test_the_ideal_board_has_no_static_error(self):
        doc = self.figures("--static", "--codes", "all", "--average", "1")
        for key in ("offset_lsb", "gain_error_lsb", "inl_endpoint_lsb", "inl_best_fit_lsb", "dnl_lsb"):
            self.assertAlmostEqual(doc["figures"][key]["value"], 0, delta=1e-6, msg=key)
        self.assertIsNone(doc["figures"]["noise_lsb"]["value"])  # one reading a code
        self.assertEqual(doc["static"]["dnl_method"], "each code against the next")

    def test_two_boards_measured_at_once_into_one_capture(self):
        # Each measures its own board from the capture that both write, its
        # errors planted apart, as a rig that exports one QANDEX_CAPTURE does.
        env = dict(os.environ, QANDEX_BOARDS="QAN000,QAN001", XDG_CONFIG_HOME=self.dir.name, TMPDIR=self.dir.name,
                   QANDEX_CAPTURE=self.path("capture.csv"), QANDEX_ANALOG="QAN001:offset=0.0011")
        runs = [subprocess.Popen([TOOL, "--device", device, "--range", "0", "--static", "--codes", "all",
                                  "--average", "1", "--json"], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for device in ("QAN000", "QAN001")]
        docs = []
        for run in runs:
            out, err = run.communicate(timeout=120)
            self.assertEqual(run.returncode, 0, err + out)
            docs.append(json.loads(out))
        self.assertAlmostEqual(docs[0]["figures"]["offset_lsb"]["value"], 0, delta=1e-6)
        self.assertAlmostEqual(docs[1]["figures"]["offset_lsb"]["value"], 0.0011 / LSB, delta=0.05)
        with open(self.path("capture.csv")) as capture:
            self.assertTrue(any(line.endswith(",QAN001\n") for line in capture))  # both wrote at once

    def test_a_wide_a_missing_and_a_backward_code_at_their_code(self):
        for widening, missing, monotonic in ((0.8, [], True), (-1, [40000], True), (-1.5, [40000], False)):
            with self.subTest(widening=widening):
                doc = self.figures("--static", "--codes", "all", "--average", "1", model=f"dnl=40000/{widening}")
                self.assertEqual(doc["static"]["dnl_code"], 40000)
                self.assertAlmostEqual(doc["figures"]["dnl_lsb"]["value"], widening, delta=0.001)
                self.assertEqual(doc["static"]["missing_code_list"], missing)
                self.assertEqual(doc["figures"]["missing_codes"]["value"], len(missing))
                self.assertEqual(doc["figures"]["monotonic"]["value"], monotonic)

    def test_dynamic_figures_as_theory_says(self):
        theory = 6.02 * 16 + 1.76
        cases = [
            # model, SINAD expected, ENOB expected, THD expected (None: no harmonic planted)
            ("", theory, 16.0, None),
            ("noise=1:seed=4", theory - 10 * math.log10((1 / 12 + 1) / (1 / 12)), None, None),
            # A bow of b LSB is -b s^2 for the sine s: a second harmonic of b / 2 LSB.
            ("inl=20", None, None, 20 * math.log10(10 / 32767)),
        ]
        for model, sinad, enob, thd in cases:
            with self.subTest(model=model):
                doc = self.figures("--dynamic", "--samples", "8192", model=model)
                self.assertEqual(list(doc["figures"]), DYNAMIC_KEYS)
                f = {k: v["value"] for k, v in doc["figures"].items()}
                self.assertEqual(doc["dynamic"]["cycles"], 251)  # the largest prime at or below 8192 / 32
                if sinad:
                    self.assertAlmostEqual(f["sinad_db"], sinad, delta=0.2)
                    # The sine fit agrees without an FFT.
                    self.assertAlmostEqual(doc["dynamic"]["sine_fit"]["sinad_db"], f["sinad_db"], delta=0.1)
                if enob:
                    self.assertAlmostEqual(f["enob"], enob, delta=0.05)
                if thd:
                    second = doc["dynamic"]["harmonics"][0]
                    self.assertEqual(second["order"], 2)
                    self.assertAlmostEqual(second["dbc"], thd, delta=0.5)
                    self.assertAlmostEqual(f["thd_db"], thd, delta=0.5)
                    self.assertLess(f["sinad_db"], theory - 1)

    def test_limits_pass_and_fail_and_junit_says_so(self):
        good = self.path("good.toml")
        with open(good, "w") as f:
            f.write("offset_lsb = 4\ninl_endpoint_lsb = 2\ndnl_lsb = 1\nmonotonic = true\nmissing_codes = 0\n"
                    "sinad_db = 90\nenob = 14.5\nthd_db = -90\n")
        bad = self.path("bad.toml")
        with open(bad, "w") as f:
            f.write("offset_lsb = 4\ninl_endpoint_lsb = 1\n")
        junit = self.path("figures.xml")
        doc = self.figures("--static", "--codes", "257", "--dynamic", "--limits", good, "--junit", junit,
                           "--serial", "SN 42 <A&B>", model="inl=1.5")
        self.assertTrue(doc["pass"])
        self.assertEqual(doc["serial"], "SN 42 <A&B>")
        self.assertEqual(doc["figures"]["inl_endpoint_lsb"], {"value": doc["figures"]["inl_endpoint_lsb"]["value"],
                                                              "limit": 2, "pass": True})
        self.assertEqual(doc["figures"]["monotonic"]["limit"], True)
        self.assertIsNone(doc["figures"]["noise_lsb"]["limit"])
        for key in ("board", "range", "date", "version", "tool"):
            self.assertIn(key, doc)
        suite = ET.parse(junit).getroot().find("testsuite")
        self.assertEqual(suite.get("failures"), "0")
        self.assertEqual([c.get("name") for c in suite.findall("testcase")], STATIC_KEYS + DYNAMIC_KEYS)
        self.assertIn("SN 42 <A&B>", suite.get("name"))

        doc = self.figures("--static", "--codes", "257", "--limits", bad, "--junit", junit, model="inl=1.5", expect=1)
        self.assertFalse(doc["pass"])
        self.assertEqual(doc["figures"]["inl_endpoint_lsb"]["pass"], False)
        self.assertEqual(doc["figures"]["offset_lsb"]["pass"], True)
        suite = ET.parse(junit).getroot().find("testsuite")
        self.assertEqual(suite.get("failures"), "1")
        failed = [c.get("name") for c in suite.findall("testcase") if c.find("failure") is not None]
        self.assertEqual(failed, ["inl_endpoint_lsb"])

    def test_refusals(self):
        unknown = self.path("unknown.toml")
        with open(unknown, "w") as f:
            f.write("inl_lsb = 2\n")
        wrong = self.path("wrong.toml")
        with open(wrong, "w") as f:
            f.write("monotonic = 1\n")
        broken = self.path("broken.toml")
        with open(broken, "w") as f:
            f.write("offset_lsb = = 2\n")
        cases = [
            (["--static", "--limits", unknown], 64, '"inl_lsb" is no figure'),
            (["--static", "--limits", wrong], 64, "monotonic takes true or false"),
            (["--static", "--limits", broken], 65, "broken.toml:1:"),
            (["--static", "--limits", self.path("none.toml")], 66, "none.toml: no such file"),
            ([], 64, "--static, --dynamic or both"),
            (["--static", "--codes", "1"], 64, "--codes takes all or a count of codes from 2 to 65536"),
            (["--dynamic", "--samples", "4096", "--cycles", "128"], 64, "no common factor"),
            (["--static", "--input", "1"], 64, "--input must be the --channel measured"),
            (["--static", "--channel", "3"], 69, "has no output channel 3"),
            (["--static", "--plot", "x.jpg"], 64, "--plot takes a .png or a .svg file"),
        ]
        for args, status, said in cases:
            with self.subTest(args=args):
                done = self.run_tool(*args, expect=status)
                self.assertIn(said, done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
