#!/usr/bin/env python3
"""Renders icon.svg's shapes (rounded square, ring, check mark) and tray-symbolic.svg into the PNG sizes the
application installs. Pure standard library, so it runs anywhere the build does."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
TEAL = (0x2F, 0x8F, 0x83)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for anti-aliasing


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    """Colour of one point in the 512-unit design space, or None outside the icon."""
    lo, hi, r = 32, 480, 104
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    if not (lo <= x <= hi and lo <= y <= hi) or math.hypot(x - cx, y - cy) > r:
        return None
    if abs(math.hypot(x - 256, y - 256) - 150) <= 18:
        return WHITE
    if min(seg_dist(x, y, 186, 262, 236, 312), seg_dist(x, y, 236, 312, 330, 206)) <= 20:
        return WHITE
    return TEAL


def tray_colour_at(x, y):
    """tray-symbolic.svg in its 16-unit design space: ring and check in one dark tone."""
    ink = (0x2E, 0x34, 0x36)
    if abs(math.hypot(x - 8, y - 8) - 6.25) <= 0.75:
        return ink
    if min(seg_dist(x, y, 5.2, 8.2, 7.1, 10.1), seg_dist(x, y, 7.1, 10.1, 10.9, 6.1)) <= 0.8:
        return ink
    return None


def render(size, colour=None, design=512):
    rows = []
    colour = colour or colour_at
    scale = design / size
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    c = colour((i + (si + 0.5) / SAMPLES) * scale, (j + (sj + 0.5) / SAMPLES) * scale)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes(4)
            else:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (SAMPLES * SAMPLES)])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


for name, size in [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256), ("icon.png", 512)]:
    (HERE / name).write_bytes(render(size))
# The tray icon for panels that take pixels rather than the symbolic SVG.
(HERE / "tray-44.png").write_bytes(render(44, tray_colour_at, 16))
