# SPDX-License-Identifier: GPL-3.0-or-later
"""A running tandrel-scpi for a test: started on a free port with its own
capture file, its standard error kept, stopped at the end."""

import os
import re
import socket
import subprocess
import tempfile
import time

import numpy as np

# The converter's voltage ranges, written here for the tests alone: code, low, high.
RANGES = [
    (0, -10, 10), (1, -5, 5), (2, -2.5, 2.5), (3, -1.25, 1.25), (4, -1, 1), (5, -0.625, 0.625),
    (6, -0.5, 0.5), (7, -0.3125, 0.3125), (8, -0.25, 0.25), (9, -0.125, 0.125), (10, -0.1, 0.1),
    (11, -0.05, 0.05), (12, -0.025, 0.025), (13, -0.0125, 0.0125), (14, -0.01, 0.01),
    (50, 0, 10), (51, 0, 5), (52, 0, 4.095), (53, 0, 2.5), (54, 0, 1.25), (55, 0, 1), (56, 0, 0.5),
    (57, 0, 0.25), (58, 0, 0.1), (59, 0, 0.05), (60, 0, 0.025), (61, 0, 0.0125), (62, 0, 0.01),
    (150, 1, 5),
]


def narrowest_range(low, high):
    """The narrowest range that holds [low, high]; of equal widths, the first listed."""
    holding = [r for r in RANGES if r[1] <= low and high <= r[2]]
    return min(holding, key=lambda r: r[2] - r[1])


def wanted_codes(values, low, high):
    """The converter's codes for the values: float32 first, then the nearest of
    65536 steps over [low, high), ties to even, clamped."""
    v = np.asarray(values, dtype=np.float64).astype(np.float32).astype(np.float64)
    return np.clip(np.rint((v - low) * 65536 / (high - low)), 0, 65535).astype(np.int64)


class Server:
    def __init__(self, program, *args, device="QAN000", env=None):
        self.dir = tempfile.TemporaryDirectory()
        self.capture = os.path.join(self.dir.name, "capture.csv")
        self.log = os.path.join(self.dir.name, "stderr.txt")
        e = dict(os.environ, QANDEX_CAPTURE=self.capture, XDG_CONFIG_HOME=self.dir.name)
        e.update(env or {})
        self.stderr = open(self.log, "w")
        self.process = subprocess.Popen([program, "--device", device, "--port", "0", *args], env=e,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        until = time.monotonic() + 20
        while time.monotonic() < until:
            m = re.search(r"listening on \S+ port (\d+)", self.errors())
            if m:
                self.port = int(m.group(1))
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        raise RuntimeError("tandrel-scpi did not start: " + self.errors())

    @property
    def address(self):
        return f"TCPIP0::127.0.0.1::{self.port}::SOCKET"

    def errors(self):
        with open(self.log) as f:
            return f.read()

    def raw(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def capture_size(self):
        return os.path.getsize(self.capture) if os.path.exists(self.capture) else 0

    def settled_capture(self, offset=0):
        """The capture's rows from offset on, once the file has stopped growing."""
        size, still = -1, 0
        until = time.monotonic() + 10
        while still < 5 and time.monotonic() < until:
            now = self.capture_size()
            still = still + 1 if now == size else 0
            size = now
            time.sleep(0.05)
        if not os.path.exists(self.capture):
            return np.zeros((0, 4))
        with open(self.capture, "rb") as f:
            f.seek(offset)
            text = f.read().decode()
        rows = [line.split(",") for line in text.splitlines() if line and not line.startswith("#")]
        return np.array([[float(c) for c in row[:4]] for row in rows]).reshape(-1, 4)

    def stop(self, sig=None):
        if self.process.poll() is None:
            self.process.send_signal(sig) if sig else self.process.terminate()
        code = self.process.wait(timeout=20)
        self.stderr.close()
        return code

    def close(self):
        self.stop()
        self.dir.cleanup()
