#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How fast a stream from a pipe holds: tandrel-run reads float32 scans from a
generator on its standard input for SECONDS at each rate asked, and this
prints the scans output, the underruns and the board's clock errors. A
benchmark: it prints figures and fails nothing.

    /usr/bin/python3 bench/stream_rate.py build/runner/tandrel-run [--device D] [--seconds S] [CHANNELSxCLOCK_US ...]

The default rates are 1, 2, 4 and 8 channels at 1 us on the simulated board
(QANDEX_BOARDS gives it the channels); for comedi0 in the VM, give its
rates, such as 1x20 1x10 1x5."""

import json
import os
import subprocess
import sys

GENERATOR = r"""
import sys
import numpy as np
block = (9 * np.sin(np.arange(1 << 18) / 1000.0)).astype("<f4").tobytes()
try:
    while True:
        sys.stdout.buffer.write(block)
except BrokenPipeError:
    pass
"""


def main():
    args = sys.argv[1:]
    run = args.pop(0)
    device, seconds = "QAN000", 60.0
    rates = []
    while args:
        a = args.pop(0)
        if a == "--device":
            device = args.pop(0)
        elif a == "--seconds":
            seconds = float(args.pop(0))
        else:
            rates.append(a)
    rates = rates or ["1x1", "2x1", "4x1", "8x1"]
    for rate in rates:
        channels, clock = rate.split("x")
        n = int(channels)
        env = dict(os.environ, QANDEX_BOARDS=f"QAN000:{n}")
        env.pop("QANDEX_CAPTURE", None)
        gen = subprocess.Popen(["/usr/bin/python3", "-c", GENERATOR], stdout=subprocess.PIPE)
        channel_args = ["--channels", ",".join(str(c) for c in range(n))] if n > 1 else []
        r = subprocess.run([run, "-", "--format", "f32", "--device", device, *channel_args, "--range", "0",
                            "--clock", clock, "--duration", str(seconds), "--json"],
                           stdin=gen.stdout, capture_output=True, text=True, env=env)
        gen.stdout.close()
        gen.kill()
        gen.wait()
        try:
            doc = json.loads(r.stdout)
        except ValueError:
            print(f"{rate}: no summary (status {r.returncode}): {r.stderr.strip()}")
            continue
        s = doc["stream"] or {}
        msps = n / float(clock)
        held = s.get("underruns") == 0 and doc["duration_s"] >= seconds
        print(f"{n} channels at {clock} us ({msps:g} MS/s) on {device}: {s.get('scans')} scans in "
              f"{doc['duration_s']:.1f} s, underruns {s.get('underruns')}"
              f"{'' if s.get('underrun_scan') is None else ' at scan ' + str(s['underrun_scan'])}, "
              f"clock errors {doc['events']['clock_error']}: {'held' if held else 'NOT held'}")


if __name__ == "__main__":
    main()
