#!/usr/bin/env python3
"""Writes the seed corpus of image_input_fuzzer: tiny PNGs of every colour type, bit depth and
interlace, made with zlib; TIFFs in strips, tiles, planes, several depths and pages, made here
too; and JPEGs, TIFFs and WebPs written by the host program. Each file is prefixed with the
fuzzer's option byte (0: plain read, 1: convert).

Regenerate with: tests/fuzz/make_image_seeds.py dist/linux/bin/lensflare (ImageMagick's convert,
where present, adds a CMYK JPEG)
"""
import os
import shutil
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


def tiff(width, height, samples, bits, photometric=2, tiled=False, deflate=False, planes=False,
         sample_format=1, pages=1):
    """A little-endian TIFF; each page the same pattern, in one strip or in 16 x 16 tiles."""
    sample_bytes = bits // 8
    side = 16

    def block(w, h, per):
        return bytes((x * 29 + y * 7) % 256 for y in range(h) for x in range(w * per * sample_bytes))

    per_block = 1 if planes else samples
    if tiled:
        across, down = (width + side - 1) // side, (height + side - 1) // side
        blocks = [block(side, side, per_block) for _ in range(across * down * (samples if planes else 1))]
    else:
        blocks = [block(width, height, per_block) for _ in range(samples if planes else 1)]
    if deflate:
        blocks = [zlib.compress(b) for b in blocks]
    out = bytearray(b"II*\0\0\0\0\0")
    next_pointer = 4
    for _ in range(pages):
        offsets = []
        for b in blocks:
            offsets.append(len(out))
            out += b
        extra_at = len(out)
        out += struct.pack("<%dH" % samples, *([bits] * samples))
        formats_at = len(out)
        out += struct.pack("<%dH" % samples, *([sample_format] * samples))
        offsets_at = len(out)
        out += struct.pack("<%dI" % len(blocks), *offsets)
        counts_at = len(out)
        out += struct.pack("<%dI" % len(blocks), *[len(b) for b in blocks])
        if len(out) % 2:
            out += b"\0"
        entries = [(256, 4, 1, width), (257, 4, 1, height),
                   (258, 3, samples, extra_at if samples > 1 else bits),
                   (259, 3, 1, 8 if deflate else 1), (262, 3, 1, photometric),
                   (277, 3, 1, samples), (284, 3, 1, 2 if planes else 1),
                   (339, 3, samples, formats_at if samples > 1 else sample_format)]
        if samples == 4:
            entries.append((338, 3, 1, 2))
        if tiled:
            entries += [(322, 3, 1, side), (323, 3, 1, side), (324, 4, len(blocks), offsets_at),
                        (325, 4, len(blocks), counts_at)]
        else:
            entries += [(273, 4, len(blocks), offsets_at), (278, 4, 1, height),
                        (279, 4, len(blocks), counts_at)]
        entries.sort()
        ifd_at = len(out)
        struct.pack_into("<I", out, next_pointer, ifd_at)
        out += struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            if count == 1 and kind == 3:  # a short fits in the entry itself
                out += struct.pack("<HHIHH", tag, kind, count, value, 0)
            else:
                out += struct.pack("<HHII", tag, kind, count, value)
        next_pointer = len(out)
        out += b"\0\0\0\0"
    return bytes(out)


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
    write("rgb8-strip.tif", tiff(5, 4, 3, 8))
    write("rgba8-tiles-deflate.tif", tiff(20, 18, 4, 8, tiled=True, deflate=True))
    write("rgb8-planes.tif", tiff(6, 3, 3, 8, planes=True))
    write("rgb16-tiles.tif", tiff(17, 3, 3, 16, tiled=True), option=1)
    write("grey8.tif", tiff(4, 4, 1, 8, photometric=1), option=1)
    write("float32-refused.tif", tiff(3, 2, 3, 32, sample_format=3))
    write("two-pages.tif", tiff(3, 3, 3, 8, pages=2))
    if len(sys.argv) > 1:
        with tempfile.TemporaryDirectory() as folder:
            for name, size, extra in [("rgb.jpg", "7x5", ["--format", "jpeg"]),
                                      ("low-quality.jpg", "16x9", ["--format", "jpeg",
                                                                   "--quality", "5"]),
                                      ("rgb-lzw.tif", "9x7", ["--format", "tiff"]),
                                      ("lossy.webp", "12x8", ["--format", "webp"]),
                                      ("lossless.webp", "12x8", ["--format", "webp",
                                                                 "--quality", "100"])]:
                path = os.path.join(folder, name)
                subprocess.run([sys.argv[1], "--quiet", *extra, "--canvas", size, path],
                               check=True)
                with open(path, "rb") as f:
                    write(name, f.read())
            # CMYK JPEG, which the host program does not write: through ImageMagick when present.
            if shutil.which("convert"):
                path = os.path.join(folder, "cmyk.jpg")
                subprocess.run(["convert", "-size", "8x6", "xc:orange", "-colorspace", "CMYK",
                                path], check=True)
                with open(path, "rb") as f:
                    write("cmyk.jpg", f.read(), option=1)


main()
