# SPDX-License-Identifier: GPL-3.0-or-later
"""A float32 array goes to the library without a copy: writing 64 Mi
samples through the package costs the process no more memory than handing
the same array to the library's C call directly. Measured twice, in
processes of their own: as the peak resident size (which a loaded machine
blurs, so held to half a copy), and as the peak of numpy's own allocations
under tracemalloc, where any copy by the package or by pybind11 would be
(held to 1 MiB). float64, which must be narrowed, shows what a copy costs."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

from conftest import sim_only

SAMPLES = 64 * 1024 * 1024
MIB = 1024 * 1024

MEASURE = """
import ctypes, resource, sys, tracemalloc
import numpy as np
import tandrel

how, dtype = sys.argv[1], sys.argv[2]
samples = np.ones(%d, dtype=dtype)
with tandrel.open("QAN000") as board:
    task = board.output(range=1)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    tracemalloc.start()
    if how == "package":
        task.write(samples)
    else:
        lib = ctypes.CDLL("libqandex.so.1")
        status = lib.QanSetAoSamplingDataEx(ctypes.c_uint16(board._device.id), ctypes.c_int32(samples.size),
                                            ctypes.c_void_p(samples.ctypes.data))
        assert status == 0, status
    allocated = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print((after - before) * 1024, allocated)
""" % SAMPLES


def grown(how: str, dtype: str) -> tuple[int, int]:
    done = subprocess.run([sys.executable, "-c", MEASURE, how, dtype], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    resident, allocated = done.stdout.split()
    return int(resident), int(allocated)


@sim_only
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer's own memory hides the figure")
def test_a_float32_array_is_not_copied() -> None:
    library, _ = grown("library", "float32")
    package, package_numpy = grown("package", "float32")
    narrowed, narrowed_numpy = grown("package", "float64")
    print(f"\n64 Mi samples written, resident growth: the library's own copy {library / MIB:.1f} MiB; through "
          f"the package, float32 {package / MIB:.1f} MiB, float64 {narrowed / MIB:.1f} MiB; numpy's allocations "
          f"through the package: float32 {package_numpy / MIB:.3f} MiB, float64 {narrowed_numpy / MIB:.1f} MiB")
    copy = SAMPLES * 4
    assert package_numpy < MIB and package - library < copy / 2
    # The measurements see a copy: float64 is narrowed into a float32 one of 256 MiB.
    assert narrowed_numpy >= copy and narrowed - library > copy / 2
