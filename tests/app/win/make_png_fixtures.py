#!/usr/bin/env python3
"""Writes png_fixtures.h: tiny image files, made with zlib, for the image-file tests.

Regenerate with: python3 tests/app/win/make_png_fixtures.py > tests/app/win/png_fixtures.h
and then clang-format -i tests/app/win/png_fixtures.h (make test checks the format).
"""
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, bit_depth, colour_type, rows, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_24bit_1x1():
    pixel_row = b"\x30\x20\x10\x00"  # one BGR pixel padded to four bytes
    info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixel_row), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixel_row), 0, 0, 14 + len(info))
    return file_header + info + pixel_row


def icc_profile():
    """A small RGB display profile: the header fields readers check, and one copyright tag."""
    text = b"text\x00\x00\x00\x00lensflare test profile\x00"
    size = 144 + len(text)
    size += -size % 4
    header = bytearray(size)
    header[0:4] = struct.pack(">I", size)
    header[8:12] = struct.pack(">I", 0x02100000)
    header[12:24] = b"mntrRGB XYZ "
    header[36:40] = b"acsp"
    header[68:80] = struct.pack(">III", 0xF6D6, 0x10000, 0xD32D)  # the D50 illuminant
    header[128:144] = struct.pack(">I4sII", 1, b"cprt", 144, len(text))
    header[144:144 + len(text)] = text
    return bytes(header)


def png_header_only(width, height):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)


FIXTURES = [
    ("kRgb8Png", "3x2 RGB, 8 bits: rows (10,20,30)(40,50,60)(70,80,90) / (1,2,3)(250,251,252)(0,0,255)",
     png(3, 2, 8, 2, [bytes([10, 20, 30, 40, 50, 60, 70, 80, 90]),
                      bytes([1, 2, 3, 250, 251, 252, 0, 0, 255])])),
    ("kRgba8Png", "2x2 RGBA, 8 bits: (10,20,30,0)(40,50,60,128) / (70,80,90,255)(1,2,3,4)",
     png(2, 2, 8, 6, [bytes([10, 20, 30, 0, 40, 50, 60, 128]),
                      bytes([70, 80, 90, 255, 1, 2, 3, 4])])),
    ("kRgb16Png", "1x1 RGB, 16 bits", png(1, 1, 16, 2, [bytes(range(6))])),
    ("kRgba16Png", "1x1 RGBA, 16 bits", png(1, 1, 16, 6, [bytes(range(8))])),
    ("kGrey8Png", "2x1 greyscale, 8 bits", png(2, 1, 8, 0, [bytes([7, 200])])),
    ("kGrey1Png", "2x1 greyscale, 1 bit", png(2, 1, 1, 0, [bytes([0x80])])),
    ("kGrey16Png", "1x1 greyscale, 16 bits", png(1, 1, 16, 0, [bytes([1, 2])])),
    ("kGreyAlpha8Png", "1x1 greyscale with alpha, 8 bits", png(1, 1, 8, 4, [bytes([7, 9])])),
    ("kGreyAlpha16Png", "1x1 greyscale with alpha, 16 bits", png(1, 1, 16, 4, [bytes([7, 9, 1, 2])])),
    ("kGrey8TransparentPng", "2x1 greyscale with a tRNS grey, 8 bits",
     png(2, 1, 8, 0, [bytes([7, 200])], chunk(b"tRNS", bytes([0, 7])))),
    ("kIndexed8Png", "2x1 palette, 8 bits", png(2, 1, 8, 3, [bytes([0, 1])],
                                              chunk(b"PLTE", bytes([10, 20, 30, 40, 50, 60])))),
    ("kIndexed8TransparentPng", "2x1 palette with tRNS, 8 bits",
     png(2, 1, 8, 3, [bytes([0, 1])],
         chunk(b"PLTE", bytes([10, 20, 30, 40, 50, 60])) + chunk(b"tRNS", bytes([0])))),
    ("kRgb8TransparentPng", "2x1 RGB with a tRNS colour, 8 bits",
     png(2, 1, 8, 2, [bytes([10, 20, 30, 40, 50, 60])], chunk(b"tRNS", bytes([0, 10, 0, 20, 0, 30])))),
    ("kBmp", "1x1 BMP, 24 bits", bmp_24bit_1x1()),
    ("kIccProfile", "the colour profile of kRgb8IccPng", icc_profile()),
    ("kRgb8IccPng", "1x1 RGB, 8 bits, with an iCCP chunk holding kIccProfile",
     png(1, 1, 8, 2, [bytes([1, 2, 3])],
         chunk(b"iCCP", b"test\x00\x00" + zlib.compress(icc_profile(), 9)))),
    ("kWidePngHeader", "the signature and header of a 32768x1 RGB PNG, nothing more",
     png_header_only(32768, 1)),
]


def as_array(name, comment, data):
    lines = [f"// {comment}", f"inline constexpr unsigned char {name}[] = {{"]
    for start in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[start:start + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


print("// Tiny image files for the image-file tests, written by make_png_fixtures.py (zlib);")
print("// regenerate with: python3 tests/app/win/make_png_fixtures.py > tests/app/win/png_fixtures.h")
print("// and clang-format -i tests/app/win/png_fixtures.h")
print("#pragma once\n")
print("\n\n".join(as_array(*fixture) for fixture in FIXTURES))
