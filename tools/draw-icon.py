#!/usr/bin/env python3
"""Draws the program's icon: resources/MAINICON.ico (16 and 32 pixels) and the desktop's SVG."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")


def pixel(x, y, n):
    """The icon at size n: a blue database cylinder with a green arrow pointing up into it."""
    u, v = x / n, y / n
    cx = 0.42
    inside = 0.12 <= u <= 0.72 and 0.22 <= v <= 0.88
    top = ((u - cx) / 0.30) ** 2 + ((v - 0.22) / 0.08) ** 2 <= 1
    bottom = ((u - cx) / 0.30) ** 2 + ((v - 0.88) / 0.08) ** 2 <= 1
    arrow = (0.72 <= u <= 0.84 and 0.42 <= v <= 0.9) or (0.62 <= u <= 0.94 and 0.3 <= v <= 0.46 and abs(u - 0.78) <= (v - 0.28) * 1.1)
    if arrow:
        return (40, 170, 60, 255)
    if top:
        return (120, 180, 255, 255)
    if inside or bottom:
        band = int(v * 10) % 3 == 0
        return (30, 90, 200, 255) if band else (50, 120, 230, 255)
    return (0, 0, 0, 0)


def dib(n):
    rows = b""
    for y in range(n - 1, -1, -1):
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            rows += bytes((b, g, r, a))
    mask_row = ((n + 31) // 32) * 4
    mask = b""
    for y in range(n - 1, -1, -1):
        bits = 0
        row = bytearray(mask_row)
        for x in range(n):
            if pixel(x, y, n)[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
    return header + rows + mask


def ico(sizes):
    images = [dib(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


SVG = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">
  <rect x="8" y="14" width="38" height="42" fill="#3278e6"/>
  <ellipse cx="27" cy="56" rx="19" ry="5" fill="#3278e6"/>
  <rect x="8" y="27" width="38" height="3" fill="#1e5ac8"/>
  <rect x="8" y="40" width="38" height="3" fill="#1e5ac8"/>
  <ellipse cx="27" cy="14" rx="19" ry="5" fill="#78b4ff"/>
  <polygon points="50,18 60,30 54,30 54,58 46,58 46,30 40,30" fill="#28aa3c"/>
</svg>
"""

if __name__ == "__main__":
    with open(os.path.join(OUT, "MAINICON.ico"), "wb") as f:
        f.write(ico([16, 32]))
    with open(os.path.join(OUT, "velmora2-uploader.svg"), "w") as f:
        f.write(SVG)
