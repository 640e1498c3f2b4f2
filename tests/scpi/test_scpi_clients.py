#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tandrel-scpi on the simulated board, driven by clients written elsewhere:
pyvisa with pyvisa-py, and pymeasure's driver for the 33500-series
generators used as it ships. The board's capture is checked against
offset + v x amplitude / 2 quantised here in the range chosen here; every
error is provoked and read back; oversized input, a client that vanishes
mid-block, a second client, signals."""

import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

import numpy as np
import pyvisa
from pymeasure.instruments.agilent.agilent33500 import Agilent33500

from scpi_server import Server, narrowest_range, wanted_codes

PROGRAM = sys.argv.pop(1)
README = sys.argv.pop(1)
RM = pyvisa.ResourceManager("@py")


def open_visa(server, **kw):
    # The server may still be letting go of the last client: it is refused until then.
    until = time.monotonic() + 10
    while True:
        inst = RM.open_resource(server.address, read_termination="\n", write_termination="\n", timeout=10000, **kw)
        try:
            if inst.query("*OPC?") == "1":  # not the refusal's line
                return inst
        except (pyvisa.errors.VisaIOError, ConnectionError):
            pass
        inst.close()
        if time.monotonic() > until:
            raise RuntimeError("the server did not take a new client within 10 s")
        time.sleep(0.05)


def errors(inst):
    found = []
    while True:
        code, text = inst.query("SYST:ERR?").split(",", 1)
        if int(code) == 0:
            return found
        found.append((int(code), text))


class Clients(unittest.TestCase):
    def setUp(self):
        self.server = Server(PROGRAM)
        self.addCleanup(self.server.close)

    def generator(self):
        g = Agilent33500(self.server.address, read_termination="\n", write_termination="\n", timeout=10000)
        self.addCleanup(g.adapter.connection.close)
        return g

    def play(self, start, stop, least_rows):
        """Rows of the capture of one output: started, kept until the capture holds least_rows, stopped."""
        offset = self.server.capture_size()
        start()
        until = time.monotonic() + 20
        while self.server.capture_size() - offset < least_rows * 40 and time.monotonic() < until:
            time.sleep(0.02)
        stop()
        return self.server.settled_capture(offset)

    def check_codes(self, rows, values, low, high):
        self.assertGreater(len(rows), len(values))
        index = rows[:, 1].astype(np.int64)
        want = wanted_codes(np.asarray(values)[index % len(values)], low, high)
        np.testing.assert_array_equal(rows[:, 3].astype(np.int64), want)

    def test_identity_and_forms(self):
        inst = open_visa(self.server)
        self.assertRegex(inst.query("*IDN?"), r"^Tandrel,tandrel-scpi,QAN000,\d+\.\d+\.\d+\.\d+$")
        self.assertEqual(inst.query("SYST:VERS?"), "1999.0")
        forms = ["VOLT 1.5", "voltage 1.5", "SOUR:VOLT:AMPL 1.5", ":SOURce:VOLTage:LEVel:IMMediate:AMPLitude 1.5",
                 "sour1:volt:lev 1.5", "VOLT 1500 MV"]
        for form in forms:
            inst.write("VOLT 0.1")
            inst.write(form)
            self.assertEqual(float(inst.query("VOLT?")), 1.5, form)
        # The path carries on after ';'; a ':' starts again at the root; common commands leave it.
        self.assertEqual(inst.query("VOLT:OFFS 0.25;HIGH 1;*OPC?;LOW?;:FUNC SQU;:FUNC?;VOLT:HIGH?"),
                         "1;-0.5;SQU;1")
        self.assertEqual(errors(inst), [])
        inst.close()

    def test_sine_from_pymeasure(self):
        g = self.generator()
        g.shape = "SIN"
        g.frequency = 1000
        g.amplitude = 3
        g.offset = -0.5
        # The driver maps the answers back to its own names: "OFF", "ON".
        self.assertEqual((g.shape, g.amplitude, g.offset, g.output), ("SIN", 3, -0.5, "OFF"))
        seen = []
        rows = self.play(lambda: setattr(g, "output", True), lambda: (seen.append(g.output), setattr(g, "output", False)),
                         3000)
        self.assertEqual(seen, ["ON"])
        self.assertEqual(g.output, "OFF")
        self.assertEqual(g.check_errors(), [])
        # The clock the capture shows, and the samples a period that it makes of 1 kHz.
        period = float(np.median(np.diff(rows[:, 2])))
        n = round(1e6 / (1000 * period))
        self.assertAlmostEqual(n * period, 1000, places=3)
        self.assertAlmostEqual(float(g.frequency), 1e6 / (n * period), places=6)
        v = np.sin(2 * np.pi * np.arange(n) / n)
        code, low, high = narrowest_range(-2, 1)
        self.assertEqual(int(g.ask("VOLT:RANG:CODE?")), code)
        self.check_codes(rows, -0.5 + v * 3 / 2, low, high)

    def test_square_and_ramp(self):
        inst = open_visa(self.server)
        for shape, make in [("SQU", lambda n: np.where(2 * np.arange(n) < n, 1.0, -1.0)),
                            ("RAMP", lambda n: -1 + 2 * np.arange(n) / (n - 1))]:
            inst.write(f"FUNC {shape};FREQ 250;VOLT 0.8;VOLT:OFFS 0.6")
            rows = self.play(lambda: inst.write("OUTP ON"), lambda: inst.write("OUTP OFF"), 2000)
            period = float(np.median(np.diff(rows[:, 2])))
            n = round(1e6 / (250 * period))
            code, low, high = narrowest_range(0.2, 1.0)
            self.check_codes(rows, 0.6 + make(n) * 0.8 / 2, low, high)
        self.assertEqual(errors(inst), [])
        inst.close()

    def test_arbitrary_from_pymeasure(self):
        g = self.generator()
        dac = list(range(-32767, 32768, 4369))
        floats = [0.0, 0.5, -0.25, 1.0, -1.0, 0.125, 0.75, -0.875]
        g.data_volatile_clear()
        g.data_arb("steps", dac, data_format="DAC")
        g.data_arb("dots", floats, data_format="float")
        g.shape = "ARB"
        g.arb_srate = 10000
        g.amplitude = 2
        g.offset = 1
        self.assertEqual(float(g.arb_srate), 10000)
        for name, values in [("steps", np.array(dac) / 32767), ("dots", np.array(floats))]:
            g.arb_file = name
            self.assertEqual(g.arb_file, f'"{name}"')
            rows = self.play(lambda: setattr(g, "output", True), lambda: setattr(g, "output", False), 200)
            np.testing.assert_allclose(np.diff(rows[:, 2]), 100, atol=1e-3)
            code, low, high = narrowest_range(1 + values.min(), 1 + values.max())
            self.check_codes(rows, 1 + values * 2 / 2, low, high)
        self.assertEqual(g.check_errors(), [])

    def test_binary_blocks_and_burst(self):
        inst = open_visa(self.server)
        values = np.linspace(-1, 1, 50, dtype=np.float32)
        inst.write_binary_values("DATA:ARB big_end,", values, datatype="f", is_big_endian=True)
        inst.write("FORM:BORD SWAP")
        inst.write_binary_values("DATA:ARB:DAC little,", (values * 32767).astype(np.int16), datatype="h")
        self.assertEqual(inst.query("DATA:VOL:CAT?"), '"big_end","little"')
        inst.write("FUNC ARB;FUNC:ARB BIG_END;:FUNC:ARB:SRAT 20000;:VOLT 4;VOLT:OFFS 0")
        self.assertEqual(int(inst.query("FUNC:ARB:POIN?")), 50)
        # A burst of three passes, which ends by itself: then the output reads as off.
        offset = self.server.capture_size()
        inst.write("BURS:NCYC 3;STAT ON;:OUTP ON")
        until = time.monotonic() + 10
        while inst.query("OUTP?") == "1" and time.monotonic() < until:
            time.sleep(0.01)
        self.assertEqual(inst.query("OUTP?"), "0")
        rows = self.server.settled_capture(offset)
        self.assertEqual(len(rows), 150)
        code, low, high = narrowest_range(-2, 2)
        self.check_codes(rows, values * 2, low, high)
        inst.write("BURS:STAT OFF;:FUNC:ARB little")
        rows = self.play(lambda: inst.write("OUTP ON"), lambda: inst.write("OUTP OFF"), 100)
        self.check_codes(rows, (values * 32767).astype(np.int16) / 32767 * 2, low, high)
        self.assertEqual(errors(inst), [])
        inst.close()

    def test_each_error(self):
        inst = open_visa(self.server)
        cases = [
            ("FOO:BAR", -113), ("VOLT$ 1", -100), ("VOLT 50", -222), ("VOLT:OFFS 9.99", -222),
            ("FUNC:ARB:SRAT 5e6", -222), ("FUNC:ARB:SRAT 0.01", -222), ("FUNC:ARB nosuch", -224),
            ("DATA:ARB x, 1.5", -222), ("DATA:ARB:DAC x, 40000", -222), ("FREQ 1e7", -222),
            ("VOLT", -109), ("*IDN? 3", -108), ("VOLT 1 2", -103), ("FUNC TRI", -224),
            ("DATA:ARB x,#3ab", -161), ("*TRG", -211), ("VOLT 1 KHZ", -131),
        ]
        for command, code in cases:
            inst.write(command)
            found = errors(inst)
            self.assertEqual([c for c, _ in found], [code], (command, found))
        # The settings refused were not taken, and nothing was output.
        self.assertEqual(float(inst.query("VOLT?")), 0.1)
        self.assertEqual(inst.query("DATA:VOL:CAT?"), '""')
        self.assertEqual(self.server.capture_size(), 0)
        # A queue of 20: the 20th place takes the overflow.
        for _ in range(25):
            inst.write("FOO")
        self.assertEqual(int(inst.query("SYST:ERR:COUN?")), 20)
        found = errors(inst)
        self.assertEqual([c for c, _ in found], [-113] * 19 + [-350])
        self.assertEqual(found[-1][1], '"Queue overflow"')
        # Each error class sets its bit of the event status register.
        inst.write("*CLS")
        self.assertEqual(int(inst.query("*ESR?")), 0)
        for command, bit in [("FOO", 32), ("VOLT 50", 16), ("*OPC", 1)]:
            inst.write(command)
            self.assertEqual(int(inst.query("*ESR?")), bit, command)
        inst.write("*CLS")
        inst.close()

    def test_library_status_in_the_queue(self):
        # A channel the board does not have: the library refuses it at the start.
        server = Server(PROGRAM, "--channel", "5")
        self.addCleanup(server.close)
        inst = open_visa(server)
        inst.write("OUTP ON")
        self.assertEqual(inst.query("OUTP?"), "0")
        found = errors(inst)
        self.assertEqual([c for c, _ in found], [10012])
        self.assertIn("QanEnableAo", found[0][1])
        self.assertEqual(server.capture_size(), 0)
        inst.close()

    def test_block_larger_than_the_limit(self):
        inst = open_visa(self.server)
        limit = 256 << 20
        inst.write_raw(b"DATA:ARB big,#9%09d" % (limit + 4) + bytes(limit + 4) + b"\n")
        self.assertEqual(errors(inst), [(-223, '"Too much data"')])
        inst.write_raw(b"DATA:ARB long" + b", 0" * (2 << 20) + b"\n")
        self.assertEqual(errors(inst), [(-363, '"Input buffer overrun"')])
        self.assertEqual(inst.query("DATA:VOL:CAT?"), '""')
        self.assertEqual(inst.query("*OPC?"), "1")
        inst.close()

    def test_client_vanishes_mid_block(self):
        s = self.server.raw()
        s.sendall(b"FUNC SIN;:OUTP ON\nOUTP?\n")
        self.assertEqual(s.makefile("rb").readline(), b"1\n")
        s.sendall(b"DATA:ARB half,#520000" + bytes(1000))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))  # reset, not a clean close
        s.close()
        inst = open_visa(self.server)
        self.assertEqual(inst.query("OUTP?"), "0")
        self.assertEqual(inst.query("DATA:VOL:CAT?"), '""')
        self.assertEqual(errors(inst), [])
        # Once the capture has taken what was output before the stop, nothing more comes.
        self.server.settled_capture()
        size = self.server.capture_size()
        time.sleep(0.2)
        self.assertEqual(self.server.capture_size(), size)
        self.assertIn("output stopped, the board is at zero", self.server.errors())
        inst.close()

    def test_second_client_is_refused(self):
        inst = open_visa(self.server)
        other = self.server.raw()
        self.assertIn(b"one client at a time", other.makefile("rb").readline())
        self.assertEqual(other.recv(1), b"")
        other.close()
        self.assertEqual(inst.query("*OPC?"), "1")
        inst.close()

    def test_signals_stop_the_output(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            server = Server(PROGRAM)
            s = server.raw()
            s.sendall(b"OUTP ON;OUTP?\n")
            self.assertEqual(s.makefile("rb").readline(), b"1\n")
            self.assertEqual(server.stop(sig), 0)
            self.assertIn("output stopped", server.errors())
            server.settled_capture()
            size = server.capture_size()
            time.sleep(0.1)
            self.assertEqual(server.capture_size(), size)
            s.close()
            server.dir.cleanup()

    def test_keep_output(self):
        server = Server(PROGRAM, "--keep-output")
        self.addCleanup(server.close)
        s = server.raw()
        s.sendall(b"OUTP ON;OUTP?\n")
        self.assertEqual(s.makefile("rb").readline(), b"1\n")
        s.close()
        inst = open_visa(server)
        self.assertEqual(inst.query("OUTP?"), "1")
        inst.close()

    def test_idle_client_is_dropped(self):
        server = Server(PROGRAM, "--idle-timeout", "1")
        self.addCleanup(server.close)
        s = server.raw()
        s.sendall(b"OUTP ON\n")
        s.settimeout(10)
        self.assertEqual(s.recv(1), b"")  # closed by the server
        self.assertIn("idle", server.errors())
        s.close()

    def test_listen_elsewhere_warns_once(self):
        self.assertNotIn("warning", self.server.errors())
        server = Server(PROGRAM, "--listen", "0.0.0.0")
        self.addCleanup(server.close)
        self.assertEqual(server.errors().count("warning"), 1)
        self.assertIn("no login", server.errors())

    def test_usage_errors(self):
        cases = [(["--port", "99999"], "--port takes a port number"), (["--keep-output=1"], "takes no value"),
                 ([], "--device names the board"), (["--device", "QAN000", "extra"], "takes no operand"),
                 (["--device", "QAN000", "--idle-timeout", "-1"], "--idle-timeout takes whole seconds")]
        for args, said in cases:
            r = subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 64, args)
            self.assertIn(said, r.stderr, args)
        r = subprocess.run([PROGRAM, "--device", "QAN009", "--port", "0"], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 69)
        self.assertIn("QanInit failed with status 10001", r.stderr)

    def test_readme_example(self):
        text = open(README).read()
        section = text.split("## As a LAN instrument", 1)[1].split("\n## ", 1)[0]
        code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
        # As it stands, but for the port, which is a free one here.
        code = code.replace("::5025::", f"::{self.server.port}::")
        out = []
        exec(compile(code, "README example", "exec"), {"print": lambda *a: out.append(" ".join(map(str, a)))})
        self.assertTrue(out and out[0].startswith("Tandrel,tandrel-scpi,QAN000,"), out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
