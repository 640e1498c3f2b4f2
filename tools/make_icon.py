#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the application icon and writes console/res/tandrel.ico: nine
images, 48, 32 and 16 pixels square, each at 4, 8 and 24 bits per pixel; and
packaging/tandrel.svg, the same drawing for any size, from which the install
renders the theme's larger icons:
    tools/make_icon.py [ICO [SVG]]"""
import math
import struct
import sys

# The 16 standard colours; 4-bit images use them, 8-bit images use them first.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
NAVY, CYAN, WHITE = 4, 14, 15


def picture(n):
    """Rows top to bottom of colour indices, None where transparent: a navy
    tile with rounded corners, a white axis and a cyan sine wave."""
    rows = []
    r = max(2, n // 8)
    for y in range(n):
        row = []
        for x in range(n):
            cx = min(x, n - 1 - x)
            cy = min(y, n - 1 - y)
            if cx < r and cy < r and (r - cx) ** 2 + (r - cy) ** 2 > r * r:
                row.append(None)
                continue
            wave = (n - 1) / 2 - (n * 0.32) * math.sin(2 * math.pi * (x - n * 0.1) / (n * 0.8))
            if n * 0.1 <= x <= n * 0.9 and abs(y - wave) <= max(0.8, n / 24):
                row.append(CYAN)
            elif n * 0.08 <= x <= n * 0.92 and abs(y - (n - 1) / 2) < 0.5:
                row.append(WHITE)
            else:
                row.append(NAVY)
        rows.append(row)
    return rows


def padded(data):
    return data + b"\0" * ((4 - len(data) % 4) % 4)


def image(n, bpp):
    rows = picture(n)
    palette = VGA if bpp == 4 else VGA + [(0, 0, 0)] * 240 if bpp == 8 else []
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bpp, 0, 0, 0, 0, len(palette), 0)
    body = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
    for row in reversed(rows):  # bitmaps run bottom-up
        pixels = [0 if p is None else p for p in row]
        if bpp == 4:
            line = bytes((pixels[i] << 4) | pixels[i + 1] for i in range(0, n, 2))
        elif bpp == 8:
            line = bytes(pixels)
        else:
            line = b"".join(struct.pack("BBB", VGA[p][2], VGA[p][1], VGA[p][0]) for p in pixels)
        body += padded(line)
    for row in reversed(rows):  # the AND mask: 1 where transparent
        bits = 0
        line = b""
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p is None else 0)
            if i % 8 == 7:
                line += bytes([bits])
                bits = 0
        body += padded(line)
    return header + body


def svg(path):
    """The picture of picture(n) as shapes on a 48-unit square, a unit a
    pixel of the 48-pixel image: the tile and the wave, about as thick as there.
    (The axis falls between that image's rows, as it does in every image.)"""
    n = 48
    r = n / 8
    points = []
    for i in range(97):
        x = n * 0.1 + n * 0.8 * i / 96
        y = (n - 1) / 2 - (n * 0.32) * math.sin(2 * math.pi * (x - n * 0.1) / (n * 0.8))
        points.append(f"{x + 0.5:.3f},{y + 0.5:.3f}")
    navy, cyan = ("#%02x%02x%02x" % VGA[c] for c in (NAVY, CYAN))
    text = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{n}" height="{n}" viewBox="0 0 {n} {n}">
  <rect width="{n}" height="{n}" rx="{r:g}" ry="{r:g}" fill="{navy}"/>
  <polyline points="{' '.join(points)}" fill="none" stroke="{cyan}" stroke-width="{n / 19.2:g}"/>
</svg>
"""
    with open(path, "w") as f:
        f.write(text)


def main(path):
    images = [(n, bpp, image(n, bpp)) for n in (48, 32, 16) for bpp in (4, 8, 24)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, bpp, data in images:
        colours = 16 if bpp == 4 else 0
        out += struct.pack("<BBBBHHII", n, n, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "console/res/tandrel.ico")
    svg(sys.argv[2] if len(sys.argv) > 2 else "packaging/tandrel.svg")
