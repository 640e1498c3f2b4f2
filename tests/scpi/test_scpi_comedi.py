#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-scpi on comedi0 inside the test VM, where it is the kernel's
virtual board comedi_test, driven by the same clients as on the simulated
board: what the board outputs is read back through its analog input, which
there returns the last code written to the output of the same channel, at
a clock slow enough (40 ms) for every sample to be seen."""

import ctypes
import subprocess
import sys
import time
import unittest

import numpy as np
import pyvisa
from pymeasure.instruments.agilent.agilent33500 import Agilent33500

from scpi_server import Server, narrowest_range, wanted_codes

PROGRAM = sys.argv.pop(1)
RM = pyvisa.ResourceManager("@py")
COMEDI_RANGES = {0, 1}  # comedi_test's output ranges: -10 - +10V, -5 - +5V


class Loopback:
    """comedilib through ctypes: the analog input's code of channel 0."""

    def __init__(self):
        self.lib = ctypes.CDLL("libcomedi.so.0")
        self.lib.comedi_open.restype = ctypes.c_void_p
        self.lib.comedi_find_subdevice_by_type.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint]
        self.lib.comedi_data_read.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                              ctypes.c_uint, ctypes.POINTER(ctypes.c_uint)]
        self.lib.comedi_close.argtypes = [ctypes.c_void_p]
        self.dev = self.lib.comedi_open(b"/dev/comedi0")
        self.ai = self.lib.comedi_find_subdevice_by_type(self.dev, 1, 0)  # COMEDI_SUBD_AI

    def code(self):
        c = ctypes.c_uint()
        assert self.lib.comedi_data_read(self.dev, self.ai, 0, 0, 0, ctypes.byref(c)) == 1
        return c.value

    def codes_for(self, seconds):
        seen = []
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            seen.append(self.code())
            time.sleep(0.001)
        return seen

    def close(self):
        self.lib.comedi_close(self.dev)


def comedi_range(low, high):
    """The narrowest range holding the signal among those comedi_test has."""
    from scpi_server import RANGES
    holding = [r for r in RANGES if r[0] in COMEDI_RANGES and r[1] <= low and high <= r[2]]
    return min(holding, key=lambda r: r[2] - r[1])


class OnComedi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The VM boots with its loopback interface down; the server and its clients need it.
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False)

    def setUp(self):
        self.server = Server(PROGRAM, device="comedi0")
        self.addCleanup(self.server.close)
        self.loop = Loopback()
        self.addCleanup(self.loop.close)

    def generator(self):
        g = Agilent33500(self.server.address, read_termination="\n", write_termination="\n", timeout=20000)
        return g

    def test_dc_level_and_back_to_zero(self):
        g = self.generator()
        self.assertEqual(g.id, ["Tandrel", "tandrel-scpi", "comedi0", g.id[3]])  # the driver splits at commas
        g.shape = "DC"
        g.offset = 2.5
        g.output = True
        self.assertEqual(g.output, "ON")
        code, low, high = comedi_range(2.5, 2.5)
        self.assertEqual(int(g.ask("VOLT:RANG:CODE?")), code)
        time.sleep(0.1)
        self.assertEqual(self.loop.code(), wanted_codes([2.5], low, high)[0])
        g.output = False
        time.sleep(0.05)
        self.assertEqual(self.loop.code(), 32768)  # 0 V
        self.assertEqual(g.check_errors(), [])
        g.adapter.connection.close()

    def test_arbitrary_through_the_loopback(self):
        g = self.generator()
        dac = [-32767, -24000, -12000, -3000, 3000, 12000, 24000, 32767]
        g.data_volatile_clear()
        g.data_arb("steps", dac, data_format="DAC")
        g.arb_file = "steps"
        g.shape = "ARB"
        g.arb_srate = 25  # 40 ms a sample
        g.amplitude = 4
        g.offset = 0
        g.output = True
        seen = set(self.loop.codes_for(1.5))
        g.output = False
        self.assertEqual(g.check_errors(), [])
        code, low, high = comedi_range(-2, 2)
        want = set(wanted_codes(np.array(dac) / 32767 * 2, low, high).tolist())
        self.assertTrue(want <= seen, (want, seen))
        self.assertTrue(seen <= want | {32768}, seen - want)  # the zero before the start
        g.adapter.connection.close()

    def test_a_range_the_board_lacks(self):
        inst = RM.open_resource(self.server.address, read_termination="\n", write_termination="\n", timeout=20000)
        inst.write("FUNC DC;VOLT:OFFS 1;RANG:CODE 53;:OUTP ON")
        self.assertEqual(inst.query("OUTP?"), "0")
        code, text = inst.query("SYST:ERR?").split(",", 1)
        self.assertEqual(int(code), 10017)
        self.assertIn("QanSetAoRangeAll", text)
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')
        inst.close()

    def test_lost_client_returns_to_zero(self):
        s = self.server.raw()
        s.sendall(b"FUNC DC;VOLT:OFFS -3;:OUTP ON;:OUTP?\n")
        self.assertEqual(s.makefile("rb").readline(), b"1\n")
        time.sleep(0.1)
        self.assertNotEqual(self.loop.code(), 32768)
        s.close()
        until = time.monotonic() + 10
        while self.loop.code() != 32768 and time.monotonic() < until:
            time.sleep(0.01)
        self.assertEqual(self.loop.code(), 32768)


if __name__ == "__main__":
    unittest.main(verbosity=2)
