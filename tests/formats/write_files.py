#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the formats test's files into the folder given, with tools of their
own: numpy for .npy and raw samples, the wave module (and a header written
by hand for float samples) for WAV, the csv module for CSV. Beside them:
  readable.txt   one file a line: name, format option, gain, expected file
  refused.txt    name, format option, words the error must hold (tab separated)
and for each readable file the samples it holds as the bits of float32
values in hex, a row a line, one value a channel."""
import csv
import os
import struct
import sys
import wave

import numpy as np

out = sys.argv[1]
rng = np.random.default_rng(20261225)
readable = []
refused = []


def path(name):
    return os.path.join(out, name)


def expect(name, table, fmt="auto", gain=1.0):
    """table: rows x channels of float32."""
    table = np.asarray(table, dtype=np.float32)
    if table.ndim == 1:
        table = table.reshape(-1, 1)
    expected = f"{name}.{gain}.expected"
    with open(path(expected), "w") as f:
        f.write(f"{table.shape[1]} {table.shape[0]}\n")
        for row in table:
            f.write(" ".join(struct.pack("<f", v).hex() for v in row) + "\n")
    readable.append(f"{name}\t{fmt}\t{gain!r}\t{expected}")


def refuse(name, fmt, words):
    refused.append(f"{name}\t{fmt}\t{words}")


# .npy: the three dtypes, one and two dimensions, both header versions.
samples = {
    "f4": rng.normal(0, 3, 1000).astype("<f4"),
    "f8": rng.normal(0, 3, 1000).astype("<f8"),
    "i2": rng.integers(-32768, 32768, 1000).astype("<i2"),
}
samples["f8"][:4] = [1e-40, -0.0, 3.4e38, 0.1]  # a subnormal, minus zero, near the top, inexact
samples["i2"][:2] = [-32768, 32767]
for dtype, a in samples.items():
    np.save(path(f"one_{dtype}.npy"), a)
    expect(f"one_{dtype}.npy", a.astype(np.float32).reshape(-1, 1))
    two = a[:999].reshape(333, 3)
    np.save(path(f"two_{dtype}.npy"), two)
    expect(f"two_{dtype}.npy", two.astype(np.float32))
with open(path("version2.npy"), "wb") as f:
    np.lib.format.write_array(f, samples["f4"][:10].reshape(5, 2), version=(2, 0))
expect("version2.npy", samples["f4"][:10].reshape(5, 2))
np.save(path("empty.npy"), np.zeros(0, "<f4"))
expect("empty.npy", np.zeros((0, 1)))
# A .npy by its signature alone.
np.save(path("signature.npy"), samples["f4"][:7])
os.rename(path("signature.npy"), path("signature.data"))
expect("signature.data", samples["f4"][:7].reshape(-1, 1))

np.save(path("big_endian.npy"), samples["f4"].astype(">f4"))
refuse("big_endian.npy", "auto", "dtype >f4 is not read")
np.save(path("float16.npy"), samples["f4"].astype("<f2"))
refuse("float16.npy", "auto", "dtype <f2 is not read")
np.save(path("int32.npy"), samples["i2"].astype("<i4"))
refuse("int32.npy", "auto", "dtype <i4 is not read")
np.save(path("fortran.npy"), np.asfortranarray(samples["f4"][:10].reshape(5, 2)))
refuse("fortran.npy", "auto", "Fortran order")
np.save(path("three_d.npy"), samples["f4"][:8].reshape(2, 2, 2))
refuse("three_d.npy", "auto", "3 dimensions")
np.save(path("scalar.npy"), np.float32(1.5))
refuse("scalar.npy", "auto", "0 dimensions")
with open(path("one_f4.npy"), "rb") as f:
    whole = f.read()
with open(path("truncated.npy"), "wb") as f:
    f.write(whole[:-3])
refuse("truncated.npy", "auto", "truncated .npy file")
with open(path("header_cut.npy"), "wb") as f:
    f.write(whole[:40])
refuse("header_cut.npy", "auto", "truncated .npy file")
np.save(path("nan.npy"), np.array([1.0, np.nan], "<f4"))
refuse("nan.npy", "auto", "sample 2 is not a number")

# Raw samples.
samples["f4"].tofile(path("raw.f32"))
expect("raw.f32", samples["f4"].reshape(-1, 1))
expect("raw.f32", (samples["f4"].astype(np.float64) * 2.5).astype(np.float32).reshape(-1, 1), gain=2.5)
samples["i2"].tofile(path("raw.i16"))
expect("raw.i16", (samples["i2"] / 32768.0).reshape(-1, 1))
samples["i2"].tofile(path("raw_i16.bin"))
expect("raw_i16.bin", (samples["i2"] / 32768.0 * 2.5).reshape(-1, 1), fmt="i16", gain=2.5)
with open(path("odd.f32"), "wb") as f:
    f.write(samples["f4"].tobytes()[:-1])
refuse("odd.f32", "auto", "end in the middle of one")

# WAV: integer PCM by the wave module, float by a header of our own.
for bits in (16, 24, 32):
    full = 2 ** (bits - 1)
    for channels in (1, 2):
        codes = rng.integers(-full, full, (500, channels))
        codes[0, 0], codes[1, 0] = -full, full - 1
        name = f"pcm{bits}_{channels}ch.wav"
        with wave.open(path(name), "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(bits // 8)
            w.setframerate(48000)
            w.writeframes(b"".join(int(c).to_bytes(bits // 8, "little", signed=True) for c in codes.flat))
        for gain in (1.0, 2.5):
            expect(name, codes / full * gain, gain=gain)


def float_wav(name, table, dtype):
    data = np.asarray(table, dtype).tobytes()
    channels = table.shape[1]
    size = np.dtype(dtype).itemsize
    fmt = struct.pack("<HHIIHH", 3, channels, 8000, 8000 * channels * size, channels * size, size * 8)
    fact = struct.pack("<I", table.shape[0])
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4) + fact
    body += b"data" + struct.pack("<I", len(data)) + data
    with open(path(name), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


for dtype, name in (("<f4", "float32.wav"), ("<f8", "float64.wav")):
    table = rng.normal(0, 0.5, (300, 2)).astype(dtype)
    float_wav(name, table, dtype)
    for gain in (1.0, 2.5):
        expect(name, table.astype(np.float64) * gain, gain=gain)
# A data chunk that gives far more bytes than the file holds: cut short.
with open(path("pcm16_1ch.wav"), "rb") as f:
    whole = f.read()
data = whole.index(b"data")
with open(path("claims_more.wav"), "wb") as f:
    f.write(whole[:data + 4] + struct.pack("<I", 0x7FFFFFF0) + whole[data + 8:data + 16])
refuse("claims_more.wav", "auto", "a truncated WAV file: its data chunk gives 2147483632 bytes, it holds 8")
with wave.open(path("pcm8.wav"), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(8000)
    w.writeframes(bytes(range(256)))
refuse("pcm8.wav", "auto", "8-bit PCM, which is not read")
with open(path("not_sound.wav"), "w") as f:
    f.write("1.5\n2.5\n")
refuse("not_sound.wav", "auto", "libsndfile cannot read it")

# CSV: a header, the three separators, CR LF ends (the csv module's own).
values = rng.normal(0, 4, (200, 3))
values[0] = [1e-50, -0.0, 1e30]
texts = [[repr(float(v)) for v in row] for row in values]
texts[1] = ["+1.5", "7", ".25"]
texts[2] = ["1E3", "-2.5e-3", "12."]
numbers = np.array([[float(t) for t in row] for row in texts])
for name, delimiter in (("comma.csv", ","), ("semicolon.csv", ";"), ("tab.txt", "\t")):
    with open(path(name), "w", newline="") as f:
        writer = csv.writer(f, delimiter=delimiter)
        writer.writerow(["time, s", "out \"A\"", "out B"])
        writer.writerows(texts)
    expect(name, numbers, fmt="csv")
with open(path("no_header.csv"), "w", newline="") as f:
    csv.writer(f, delimiter=";", lineterminator="\n").writerows(texts)
expect("no_header.csv", numbers, fmt="csv")
# A capture of the simulated board: value, index, due time, code, and a gap mark.
with open(path("capture.csv"), "w") as f:
    f.write("0.5, 0, 0, 35840\n# gap: 3 samples lost from index 1\n-0.25, 4, 4000, 31130\n")
expect("capture.csv", [[0.5, 0, 0, 35840], [-0.25, 4, 4000, 31130]], fmt="csv")
# One number a line is the console's text, whatever follows.
with open(path("one_column.csv"), "w") as f:
    f.write("Voltage\n1.5\n2,5\n\n-3 V\n")
expect("one_column.csv", [[0], [1.5], [2], [0], [-3]])
with open(path("one_column_as_csv.csv"), "w") as f:
    f.write("Voltage\n1.5\n\n-3\n")
expect("one_column_as_csv.csv", [[1.5], [-3]], fmt="csv")

for name, text, fmt, words in (
    ("decimal_comma.csv", "1,5;2,5\n3,5;4,5\n", "csv", 'column 1 reads "1,5": a decimal comma'),
    ("decimal_comma_header.csv", "a;b\n1;2\n3;4,5\n", "csv", 'line 3 column 2 reads "4,5": a decimal comma'),
    ("decimal_comma_one.csv", "2,5\n3,5\n", "csv", "decimal comma"),
    ("decimal_comma_quoted.csv", 'a,b\n"2,5",1\n', "csv", "a decimal comma"),
    ("decimal_comma_split.csv", "a,b\n1.5,2,5\n", "csv", "line 2 has 3 fields, not 2"),
    ("one_decimal_comma.txt", "2,5\n", "csv", "decimal comma"),
    ("empty_field.csv", "a,b\n1,\n", "csv", "line 2 column 2 reads \"\": an empty field"),
    ("text_field.csv", "a,b\n1,x\n", "csv", 'line 2 column 2 reads "x": not a number'),
    ("short_row.csv", "a,b,c\n1,2,3\n4,5\n", "csv", "line 3 has 2 fields, not 3"),
    ("open_quote.csv", 'a,"b\n1,2\n', "csv", "line 1 has a quote that is not closed"),
    ("too_large.csv", "a,b\n1,1e39\n", "csv", "beyond the range of a float"),
):
    with open(path(name), "w") as f:
        f.write(text)
    refuse(name, fmt, words)

with open(path("readable.txt"), "w") as f:
    f.write("\n".join(readable) + "\n")
with open(path("refused.txt"), "w") as f:
    f.write("\n".join(refused) + "\n")
