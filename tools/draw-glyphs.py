#!/usr/bin/env python3
"""Draws the main window's two speed-button glyphs and prints them as object-text binary data
(a 32-bit size, then a 24-bit Windows bitmap), ready for MainFrm.dfm."""
import struct

BLACK, MAGENTA = (0, 0, 0), (255, 0, 255)


def bmp(pixels):
    h, w = len(pixels), len(pixels[0])
    row = (w * 3 + 3) & ~3
    body = b""
    for y in range(h - 1, -1, -1):  # bottom-up
        line = b"".join(bytes((b, g, r)) for (r, g, b) in pixels[y])
        body += line + b"\0" * (row - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + 40 + len(body), 0, 0, 54) + info + body
    return struct.pack("<I", len(data)) + data


def computer():
    p = [[BLACK] * 16 for _ in range(16)]
    for y in range(1, 11):
        for x in range(1, 15):
            p[y][x] = (192, 192, 192)
    for y in range(2, 10):
        for x in range(2, 14):
            p[y][x] = (0, 128, 192) if (x + y) % 5 else (96, 192, 255)
    for y in range(11, 13):
        for x in range(6, 10):
            p[y][x] = (128, 128, 128)
    for x in range(3, 13):
        p[13][x] = (192, 192, 192)
        p[14][x] = (128, 128, 128)
    return p


def database():
    p = [[MAGENTA] * 16 for _ in range(16)]
    yellow, dark, light = (255, 215, 0), (160, 120, 0), (255, 245, 150)
    for y in range(2, 15):
        for x in range(3, 13):
            p[y][x] = yellow
    for x in range(4, 12):
        p[1][x] = yellow
        p[15][x] = dark
    for y in (5, 9, 13):
        for x in range(3, 13):
            p[y][x] = dark
    for x in range(5, 11):
        p[2][x] = light
    return p


def dfm_hex(data, indent="      "):
    h = data.hex().upper()
    return "\n".join(indent + h[i:i + 64] for i in range(0, len(h), 64))


if __name__ == "__main__":
    for name, fn in (("computer", computer), ("database", database)):
        print(f"# {name}")
        print(dfm_hex(bmp(fn())))
