#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The measure library's figures against numpy and against theory.

Each case plants a known error in readings or samples made here with numpy,
runs measure_figures on them, and holds the figures to a reference computed
here apart from the library (numpy's polyfit, rfft and lstsq) and to what
was planted:
    /usr/bin/python3 test_figures.py BUILD/tests/measure/measure_figures
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "measure_figures"
STEPS = 65536
LOW, HIGH = -10.0, 10.0
LSB = (HIGH - LOW) / STEPS


def run(*args):
    out = subprocess.run([TOOL, *map(str, args)], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def write(lines):
    f = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    f.write("\n".join(lines) + "\n")
    f.close()
    return f.name


def board_output(codes, offset=0.0, gain=0.0, bow=0.0, wide=None):
    """The planted model: ideal x (1 + gain) + offset, a bow of `bow` LSB at mid-scale, a wide code."""
    ideal = LOW + codes * LSB
    x = codes / (STEPS - 1)
    v = ideal * (1 + gain) + offset + bow * 4 * x * (1 - x) * LSB
    if wide:
        code, widening = wide
        v = v + np.where(codes > code, widening * LSB, 0.0)
    return v


def static_figures(codes, readings_per_code):
    """The reference: every figure from its definition, with numpy."""
    means = readings_per_code.mean(axis=1)
    first, last = codes[0], codes[-1]
    actual = (means[-1] - means[0]) / (last - first)
    line = means[0] + (codes - first) * actual
    inl_end = (means - line) / actual
    b, a = np.polyfit(codes.astype(float), means, 1)
    inl_fit = (means - (a + b * codes)) / b
    zero_code = (0.0 - LOW) / LSB
    offset = means[0] + (zero_code - first) * actual
    ideal_span = (last - first) * LSB
    gain = ((means[-1] - means[0]) - ideal_span) / ideal_span
    dnl = np.diff(means) / actual - np.diff(codes)
    k = readings_per_code.shape[1]
    noise = math.sqrt(readings_per_code.var(axis=1, ddof=1).mean()) / LSB if k > 1 else None
    return dict(offset_lsb=offset / LSB, offset_pct_fs=100 * offset / (HIGH - LOW), gain_error_lsb=gain * (last - first),
                gain_error_pct_fs=100 * gain, inl_endpoint=inl_end, inl_best_fit=inl_fit, dnl=dnl, noise_lsb=noise)


def worst(values):
    i = int(np.argmax(np.abs(values)))
    return values[i], i


class StaticFigures(unittest.TestCase):
    def measure(self, codes, values):
        """values: codes x K readings."""
        path = write(f"{c} {v!r}" for c, row in zip(codes, values) for v in row)
        try:
            return run("static", path, LOW, HIGH, 0.0)
        finally:
            os.unlink(path)

    def test_planted_errors_come_back_as_numpy_computes_them(self):
        rng = np.random.default_rng(7)
        spread = np.unique(np.linspace(0, STEPS - 1, 1025).round().astype(int))
        every = np.arange(STEPS)
        cases = [
            # name, codes, planted, noise in LSB, K, what comes back: offset LSB, gain % FS, end-point INL LSB
            ("ideal", spread, {}, 0.0, 1, (0, 0, 0)),
            ("offset", spread, dict(offset=3.7 * LSB), 0.0, 1, (3.7, 0, 0)),
            ("gain", spread, dict(gain=0.002), 0.0, 1, (0, 0.2, 0)),
            ("bow", spread, dict(bow=1.5), 0.0, 1, (0, 0, 1.5)),
            ("everything with noise", spread, dict(offset=-2 * LSB, gain=-0.001, bow=0.8), 0.3, 16, (-2, -0.1, 0.8)),
            # The codes above the wide one stand 0.8 LSB higher: the end-point line rises by 0.8 LSB over the
            # span, and the codes just below the wide one lie 0.4 LSB under it.
            ("wide code", every, dict(wide=(32768, 0.8)), 0.0, 1, (0.4, 100 * 0.8 / STEPS, -0.4)),
        ]
        for name, codes, planted, noise, k, (offset, gain, bow) in cases:
            with self.subTest(name):
                clean = board_output(codes, **planted)
                values = clean[:, None] + rng.normal(0, noise * LSB, (len(codes), k)) if noise else np.repeat(
                    clean[:, None], k, axis=1)
                got = self.measure(codes, values)
                ref = static_figures(codes, values)
                for key in ("offset_lsb", "offset_pct_fs", "gain_error_lsb", "gain_error_pct_fs"):
                    self.assertAlmostEqual(got[key], ref[key], delta=1e-6, msg=key)
                for key in ("inl_endpoint", "inl_best_fit", "dnl"):
                    np.testing.assert_allclose(got[key], ref[key], atol=1e-6, err_msg=key)
                end, end_at = worst(ref["inl_endpoint"])
                self.assertAlmostEqual(got["inl_endpoint_lsb"], end, delta=1e-6)
                self.assertEqual(got["inl_endpoint_code"], codes[end_at])
                if k > 1:
                    self.assertAlmostEqual(got["noise_lsb"], ref["noise_lsb"], delta=1e-6)
                    self.assertAlmostEqual(got["noise_lsb"], noise, delta=0.02 * noise + 0.01)
                else:
                    self.assertIsNone(got["noise_lsb"])
                # What was planted, within the stated tolerances; with noise, the worst code's INL
                # is the bow's and the mean's noise at that code (4 sigma of K readings).
                self.assertAlmostEqual(got["offset_lsb"], offset, delta=0.05)
                self.assertAlmostEqual(got["gain_error_pct_fs"], gain, delta=0.01)
                self.assertAlmostEqual(got["inl_endpoint_lsb"], bow, delta=0.1 + 4 * noise / math.sqrt(k))
                if "bow" in planted and noise == 0:
                    # A symmetric bow's least-squares line sits at its mean: two thirds, at the ends.
                    self.assertAlmostEqual(abs(got["inl_best_fit_lsb"]), 2 / 3 * planted["bow"], delta=0.01)
                if "wide" in planted:
                    self.assertTrue(got["adjacent"])
                    self.assertEqual(got["dnl_code"], 32768)
                    self.assertAlmostEqual(got["dnl_lsb"], 0.8, delta=1e-3)
                self.assertTrue(got["monotonic"])
                self.assertEqual(got["missing_codes"], [])

    def test_a_step_of_no_width_is_a_missing_code_and_a_step_back_is_not_monotonic(self):
        every = np.arange(STEPS)
        for widening, missing, monotonic in ((-1.0, [40000], True), (-1.5, [40000], False), (-0.5, [], True)):
            with self.subTest(widening=widening):
                values = board_output(every, wide=(40000, widening))[:, None]
                got = self.measure(every, values)
                self.assertEqual(got["missing_codes"], missing)
                self.assertEqual(got["monotonic"], monotonic)
                self.assertEqual(got["dnl_code"], 40000)
                self.assertAlmostEqual(got["dnl_lsb"], widening, delta=1e-3)


def quantised_sine(n, cycles, amplitude, noise_lsb=0.0, harmonic=None, seed=1, phase=0.3):
    """A sine through the ideal 16-bit converter of the +-10 V range, in volts."""
    t = np.arange(n)
    x = amplitude * np.sin(2 * np.pi * cycles * t / n + phase)
    if harmonic:
        order, dbc = harmonic
        x = x + amplitude * 10 ** (dbc / 20) * np.sin(2 * np.pi * order * cycles * t / n + 1.1)
    if noise_lsb:
        x = x + np.random.default_rng(seed).normal(0, noise_lsb * LSB, n)
    codes = np.clip(np.rint((x - LOW) / LSB), 0, STEPS - 1)
    return LOW + codes * LSB


def spectrum_figures(x, harmonics, window):
    """The reference of the dynamic figures: numpy's rfft, the definitions, and a lstsq sine fit."""
    n = len(x)
    t = np.arange(n)
    w = {"none": np.ones(n), "hann": 0.5 - 0.5 * np.cos(2 * np.pi * t / n),
         "blackman-harris": 0.35875 - 0.48829 * np.cos(2 * np.pi * t / n) + 0.14128 * np.cos(4 * np.pi * t / n)
         - 0.01168 * np.cos(6 * np.pi * t / n)}[window]
    half = {"none": 0, "hann": 3, "blackman-harris": 5}[window]
    X = np.fft.rfft(x * w)
    p = np.abs(X) ** 2 / (n * np.sum(w * w))
    p[1:(n + 1) // 2] *= 2  # the second half's bins fold onto the first
    taken = np.zeros(len(p), bool)

    def tone(center):
        lo, hi = max(center - half, 0), min(center + half, len(p) - 1)
        sel = np.arange(lo, hi + 1)
        sel = sel[~taken[sel]]
        taken[sel] = True
        return p[sel].sum()

    tone(0)
    k0 = half + 1 + int(np.argmax(p[half + 1:]))
    fund = tone(k0)
    harm = 0.0
    for h in range(2, harmonics + 1):
        b = (h * k0) % n
        b = n - b if b > n // 2 else b
        if not taken[b]:
            harm += tone(b)
    noise = p[~taken].sum()
    rest = noise + harm
    amplitude = math.sqrt(2 * fund)
    # The sine fit: three parameters by lstsq at frequencies about the peak, the best one taken.
    best = None
    for f in np.linspace(k0 - 0.5, k0 + 0.5, 2001) / n:
        a = np.column_stack([np.cos(2 * np.pi * f * t), np.sin(2 * np.pi * f * t), np.ones(n)])
        coef, res, *_ = np.linalg.lstsq(a, x, rcond=None)
        rms = math.sqrt(res[0] / n)
        if best is None or rms < best[1]:
            best = (math.hypot(coef[0], coef[1]), rms, f)
    return dict(fundamental_bin=k0, sinad_db=10 * math.log10(fund / rest), snr_db=10 * math.log10(fund / noise),
                thd_db=10 * math.log10(harm / fund) if harm else None, amplitude=amplitude, power=p,
                fit_amplitude=best[0], fit_rms=best[1], fit_frequency=best[2])


class DynamicFigures(unittest.TestCase):
    def measure(self, x, harmonics=6, window="none"):
        path = write(repr(float(v)) for v in x)
        try:
            return run("dynamic", path, (HIGH - LOW) / 2, harmonics, window)
        finally:
            os.unlink(path)

    def test_the_ideal_converter_at_the_physical_limit_and_noise_as_theory_says(self):
        full = (HIGH - LOW) / 2 - LSB  # the codes 1 to 65535
        theory = 6.02 * 16 + 1.76
        for noise in (0.0, 0.5, 1.0):
            with self.subTest(noise=noise):
                got = self.measure(quantised_sine(4096, 127, full, noise))
                expected = theory - 10 * math.log10((1 / 12 + noise ** 2) / (1 / 12))
                self.assertAlmostEqual(got["sinad_db"], expected, delta=0.2)
                self.assertAlmostEqual(got["enob"], 16 - math.log2(math.sqrt((1 / 12 + noise ** 2) * 12)), delta=0.05)
                # The sine fit says the same without an FFT.
                self.assertTrue(got["fit"]["converged"])
                self.assertAlmostEqual(got["fit_sinad_db"], got["sinad_db"], delta=0.1)
                self.assertAlmostEqual(got["fit_enob"], got["enob"], delta=0.02)
                self.assertAlmostEqual(got["fit"]["cycles_per_sample"], 127 / 4096, delta=1e-9)
        self.assertAlmostEqual(self.measure(quantised_sine(4096, 127, full))["enob"], 16, delta=0.05)

    def test_figures_agree_with_numpy(self):
        full = (HIGH - LOW) / 2
        cases = [
            # name, samples, H, window
            ("coherent with a third harmonic", quantised_sine(4096, 131, 0.9 * full, 0.5, (3, -80)), 6, "none"),
            ("a folded fifth harmonic", quantised_sine(2048, 401, 0.5 * full, 0.0, (5, -70)), 5, "none"),
            ("not coherent, Hann", quantised_sine(4096, 100.37, 0.8 * full, 1.0, (2, -70)), 4, "hann"),
            ("not coherent, Blackman-Harris", quantised_sine(8192, 300.61, 0.8 * full, 1.0, (3, -75)), 6,
             "blackman-harris"),
        ]
        for name, x, h, window in cases:
            with self.subTest(name):
                got = self.measure(x, h, window)
                ref = spectrum_figures(x, h, window)
                np.testing.assert_allclose(got["power"], ref["power"], rtol=1e-9, atol=1e-18)
                self.assertEqual(got["fundamental_bin"], ref["fundamental_bin"])
                for key in ("sinad_db", "snr_db", "thd_db", "amplitude"):
                    self.assertAlmostEqual(got[key], ref[key], delta=1e-6, msg=key)
                self.assertAlmostEqual(got["fit"]["amplitude"], ref["fit_amplitude"], delta=1e-6 * full)
                self.assertAlmostEqual(got["fit"]["residual_rms"], ref["fit_rms"], delta=1e-3 * ref["fit_rms"])
                self.assertAlmostEqual(got["fit"]["cycles_per_sample"], ref["fit_frequency"], delta=1e-6)

    def test_planted_harmonics_are_named_and_recovered(self):
        full = (HIGH - LOW) / 2
        for n, cycles, order, dbc, window in ((4096, 131, 3, -70, "none"), (2048, 401, 5, -60, "none"),
                                             (8192, 300.61, 3, -75, "blackman-harris")):
            with self.subTest(order=order, window=window):
                got = self.measure(quantised_sine(n, cycles, 0.9 * full, 0.0, (order, dbc)), 6, window)
                named = {h["order"]: h for h in got["harmonics"]}
                self.assertEqual(sorted(named), [2, 3, 4, 5, 6])
                folded = (order * got["fundamental_bin"]) % n
                self.assertEqual(named[order]["bin"], min(folded, n - folded))
                self.assertAlmostEqual(named[order]["dbc"], dbc, delta=0.2)
                self.assertAlmostEqual(got["thd_db"], dbc, delta=0.2)
                # The planted harmonic is the largest spur.
                self.assertAlmostEqual(got["sfdr_db"], -dbc, delta=0.5 if window == "none" else 1.0)
                self.assertLessEqual(abs(got["spur_bin"] - named[order]["bin"]), 0 if window == "none" else 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
