#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-measure on comedi0, inside the test VM where it is the kernel's
virtual board comedi_test, whose analog input N reads back the code last
written to output N: an exact loopback, so a static sweep of 64 codes on the
+-10 V range finds no offset, gain, INL or DNL error within the input's
resolution; a limits file it meets passes (0), one it cannot meet fails (1),
and the JUnit report says which, read by Python's own XML parser."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOOL = sys.argv.pop(1)


class MeasureOnComedi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()  # the VM's /tmp: the project is read-only there

    def run_tool(self, *args):
        env = dict(os.environ, XDG_CONFIG_HOME=self.dir.name, TMPDIR=self.dir.name)
        return subprocess.run([TOOL, "--device", "comedi0", "--range", "-10 - +10V", "--static", "--codes", "64",
                               "--average", "2", "--json", *args], capture_output=True, text=True, timeout=300, env=env)

    def limits(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_an_exact_loopback_passes_and_a_limit_it_cannot_meet_fails(self):
        good = self.limits("good.toml", "offset_lsb = 0.5\ngain_error_lsb = 0.5\ninl_endpoint_lsb = 0.5\n"
                                        "inl_best_fit_lsb = 0.5\ndnl_lsb = 0.5\nmonotonic = true\nmissing_codes = 0\n"
                                        "noise_lsb = 0.1\n")
        junit = os.path.join(self.dir.name, "figures.xml")
        r = self.run_tool("--limits", good, "--junit", junit, "--serial", "comedi_test")
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        doc = json.loads(r.stdout)
        self.assertEqual(doc["board"]["backend"], "comedi")
        self.assertEqual(doc["board"]["codes"], 65536)
        self.assertEqual(doc["static"]["codes"], 64)
        self.assertEqual(doc["static"]["dnl_method"], "each stretch between swept codes against its width")
        for key in ("offset_lsb", "gain_error_lsb", "inl_endpoint_lsb", "inl_best_fit_lsb", "dnl_lsb", "noise_lsb"):
            self.assertAlmostEqual(doc["figures"][key]["value"], 0, delta=1e-6, msg=key)
            self.assertTrue(doc["figures"][key]["pass"], key)
        self.assertTrue(doc["pass"])
        suite = ET.parse(junit).getroot().find("testsuite")
        self.assertEqual((suite.get("tests"), suite.get("failures")), ("10", "0"))

        # Every static figure of an exact loopback is 0, so a file it fails asks for a figure that one
        # reading of each code cannot give: noise.
        impossible = self.limits("impossible.toml", "offset_lsb = 0.5\nmonotonic = true\nmissing_codes = 0\n"
                                                    "inl_endpoint_lsb = 0.5\nnoise_lsb = 0\ndnl_lsb = 0.5\n")
        r = self.run_tool("--limits", impossible, "--average", "1", "--junit", junit)
        self.assertEqual(r.returncode, 1, r.stderr + r.stdout)  # noise is not measured from one reading
        doc = json.loads(r.stdout)
        self.assertEqual(doc["figures"]["noise_lsb"], {"value": None, "limit": 0, "pass": False})
        self.assertFalse(doc["pass"])
        suite = ET.parse(junit).getroot().find("testsuite")
        self.assertEqual(suite.get("failures"), "1")
        failed = [c.get("name") for c in suite.findall("testcase") if c.find("failure") is not None]
        self.assertEqual(failed, ["noise_lsb"])

    def test_dynamic_needs_every_sample(self):
        r = subprocess.run([TOOL, "--device", "comedi0", "--range", "0", "--dynamic"], capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(r.returncode, 69, r.stderr)
        self.assertIn("only the simulated board's capture gives", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
