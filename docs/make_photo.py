#!/usr/bin/env python3
"""Writes docs/photo.png: a photograph-like test scene (clouded sky over the sea and a rocky
shore, with film grain), made from value noise so that it needs no file from anywhere."""
import math, random, struct, sys, zlib

W, H = 640, 420
rng = random.Random(7)
GRID = [[rng.random() for _ in range(257)] for _ in range(257)]

def noise(x, y):
    xi, yi = int(x) % 256, int(y) % 256
    xf, yf = x - int(x), y - int(y)
    u, v = xf * xf * (3 - 2 * xf), yf * yf * (3 - 2 * yf)
    a, b = GRID[yi][xi], GRID[yi][xi + 1]
    c, d = GRID[yi + 1][xi], GRID[yi + 1][xi + 1]
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v

def fractal(x, y, octaves=5):
    total, amp, freq = 0.0, 0.5, 1.0
    for _ in range(octaves):
        total += amp * noise(x * freq, y * freq)
        amp, freq = amp * 0.5, freq * 2.0
    return total

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))

horizon = int(H * 0.58)
rows = []
for y in range(H):
    row = bytearray([0])
    for x in range(W):
        if y < horizon:
            t = y / horizon
            colour = mix((40, 70, 140), (215, 150, 110), t ** 1.6)
            cloud = fractal(x / 140.0, y / 45.0)
            cloud = max(0.0, cloud - 0.45) * 2.2
            colour = mix(colour, (235, 215, 205), min(1.0, cloud))
        else:
            ground = y - horizon
            shore = horizon + 40 + 60 * fractal(x / 200.0, 3.0)
            if y < shore:
                wave = fractal(x / 30.0, y / 3.0)
                colour = mix((60, 80, 110), (150, 130, 130), wave * (1 - ground / 120.0))
            else:
                rock = fractal(x / 25.0, y / 25.0, 6)
                colour = mix((35, 30, 28), (120, 105, 90), rock)
        grain = rng.gauss(0, 3.0)
        row += bytes(max(0, min(255, int(c + grain))) for c in colour)
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
with open(sys.argv[1] if len(sys.argv) > 1 else "docs/photo.png", "wb") as f:
    f.write(png)
