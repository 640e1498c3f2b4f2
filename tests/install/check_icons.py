#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks an installed icon theme folder: the icon in every size from 16 to
256 pixels and as SVG, each PNG of its size and showing the drawing, read
with a PNG decoder of its own: transparent corners, the navy tile, and the
cyan wave at its crest and trough.
    check_icons.py <share/icons/hicolor> <name>"""
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
NAVY, CYAN = (0, 0, 128), (0, 255, 255)


def read_png(path):
    """Width, height and rows of (r, g, b, a) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "an 8-bit RGB(A) PNG"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        rows.append([tuple(line[x * channels:x * channels + channels]) + ((255,) if channels == 3 else ())
                     for x in range(width)])
    return width, height, rows


def near(pixel, colour):
    return pixel[3] > 200 and all(abs(a - b) <= 48 for a, b in zip(pixel[:3], colour))


def main(folder, name):
    faults = []
    if not os.path.isfile(os.path.join(folder, "scalable", "apps", name + ".svg")):
        faults.append("no scalable SVG icon")
    for n in SIZES:
        path = os.path.join(folder, f"{n}x{n}", "apps", name + ".png")
        if not os.path.isfile(path):
            faults.append(f"no {n}x{n} icon")
            continue
        width, height, rows = read_png(path)
        if (width, height) != (n, n):
            faults.append(f"the {n}x{n} icon is {width}x{height}")
            continue
        # The wave y = n/2 - 0.32 n sin(2 pi (x - 0.1 n) / 0.8 n) crests at 0.3 n and
        # has its trough at 0.7 n; above the middle of the tile lies no wave.
        checks = [((0, 0), None, "a transparent corner"), ((n - 1, n - 1), None, "a transparent corner"),
                  ((int(0.3 * n), int(0.18 * n)), CYAN, "the wave's crest"),
                  ((int(0.7 * n), int(0.82 * n)), CYAN, "the wave's trough"),
                  ((n // 2, int(0.15 * n)), NAVY, "the tile")]
        if n < 48:
            checks = checks[:2]  # too few pixels to place the wave by the formula
        for (x, y), colour, what in checks:
            pixel = rows[y][x]
            good = pixel[3] < 16 if colour is None else near(pixel, colour)
            if not good:
                faults.append(f"the {n}x{n} icon at ({x}, {y}) is {pixel}, not {what}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
