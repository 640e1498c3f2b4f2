# SPDX-License-Identifier: GPL-3.0-or-later
"""A float32 array goes to the library without a copy: writing 64 Mi
samples through the package costs the process no more memory than handing
the same array to the library's C call directly. Measured as the peak
resident size in processes of their own; float64, which must be narrowed,
shows what a copy would cost."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

from conftest import sim_only

SAMPLES = 64 * 1024 * 1024
MIB = 1024 * 1024

MEASURE = """
import ctypes, resource, sys
import numpy as np
import tandrel

how, dtype = sys.argv[1], sys.argv[2]
samples = np.ones(%d, dtype=dtype)
with tandrel.open("QAN000") as board:
    task = board.output(range=1)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    if how == "package":
        task.write(samples)
    else:
        lib = ctypes.CDLL("libqandex.so.1")
        status = lib.QanSetAoSamplingDataEx(ctypes.c_uint16(board._device.id), ctypes.c_int32(samples.size),
                                            ctypes.c_void_p(samples.ctypes.data))
        assert status == 0, status
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print((after - before) * 1024)
""" % SAMPLES


def grown(how: str, dtype: str) -> int:
    done = subprocess.run([sys.executable, "-c", MEASURE, how, dtype], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    return int(done.stdout)


@sim_only
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer's own memory hides the figure")
def test_a_float32_array_is_not_copied() -> None:
    library = grown("library", "float32")
    package = grown("package", "float32")
    narrowed = grown("package", "float64")
    print(f"\n64 Mi samples written: the library's own copy {library / MIB:.1f} MiB; "
          f"through the package, float32 {package / MIB:.1f} MiB, float64 {narrowed / MIB:.1f} MiB")
    assert package - library < 16 * MIB
    # The measurement sees a copy: float64 is narrowed into a float32 one of 256 MiB.
    assert narrowed - library > 200 * MIB
