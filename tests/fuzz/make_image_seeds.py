#!/usr/bin/env python3
"""Writes the seed corpus of image_input_fuzzer: tiny PNGs of every colour type, bit depth and
interlace, made with zlib, and JPEGs written by the host program. Each file is prefixed with the
fuzzer's option byte (0: plain read, 1: convert).

Regenerate with: tests/fuzz/make_image_seeds.py dist/linux/bin/lensflare
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "image_input_fuzzer")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, bit_depth, colour_type, interlace=0, extra=b""):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    row_bytes = (width * channels * bit_depth + 7) // 8
    rows = [bytes((x * 37 + y * 11) % 256 for x in range(row_bytes)) for y in range(height)]
    if interlace:  # Adam7: seven passes, each a small image of its own
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                  (1, 0, 2, 2), (0, 1, 1, 2)]
        raw = b""
        for x0, y0, dx, dy in passes:
            pw = max(0, (width - x0 + dx - 1) // dx)
            ph = max(0, (height - y0 + dy - 1) // dy)
            if pw and ph:
                pass_bytes = (pw * channels * bit_depth + 7) // 8
                raw += b"".join(b"\x00" + bytes(pass_bytes) for _ in range(ph))
    else:
        raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write(name, content, option=0):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([option]) + content)


def main():
    os.makedirs(OUT, exist_ok=True)
    palette = chunk(b"PLTE", bytes(range(48))) + chunk(b"tRNS", b"\x80\x40")
    write("rgb8.png", png(5, 4, 8, 2))
    write("rgba8.png", png(4, 3, 8, 6))
    write("rgb8-interlaced.png", png(9, 9, 8, 2, interlace=1))
    write("grey8.png", png(3, 3, 8, 0), option=1)
    write("grey-alpha8.png", png(3, 2, 8, 4), option=1)
    write("palette4.png", png(6, 2, 4, 3, extra=palette), option=1)
    write("rgb16.png", png(2, 2, 16, 2), option=1)
    write("grey1.png", png(9, 2, 1, 0), option=1)
    write("grey8-refused.png", png(2, 2, 8, 0))
    if len(sys.argv) > 1:
        with tempfile.TemporaryDirectory() as folder:
            for name, size, extra in [("rgb.jpg", "7x5", []), ("low-quality.jpg", "16x9",
                                                                  ["--quality", "5"])]:
                path = os.path.join(folder, name)
                subprocess.run([sys.argv[1], "--quiet", "--format", "jpeg", *extra, "--canvas",
                                size, path], check=True)
                with open(path, "rb") as f:
                    write(name, f.read())


main()
