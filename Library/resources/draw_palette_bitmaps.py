#!/usr/bin/env python3
"""Draws the pickers' component-palette bitmaps: 24 by 24 pixels, 16 colours (4 bits per pixel).

The lower-left pixel's colour (olive) is the transparent one, as palette bitmaps use it.
Run in this folder: python3 draw_palette_bitmaps.py
"""
import struct

# The standard 16-colour palette, as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, SILVER, GREY, YELLOW, BLUE, CYAN, WHITE = 0, 3, 7, 8, 11, 12, 14, 15
SIZE = 24


def canvas():
    return [[OLIVE] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        img[y0][x] = img[y1][x] = colour
    for y in range(y0, y1 + 1):
        img[y][x0] = img[y][x1] = colour


def computer():
    img = canvas()
    rect(img, 3, 2, 20, 15, SILVER)      # the monitor's case
    frame(img, 3, 2, 20, 15, BLACK)
    rect(img, 5, 4, 18, 13, BLUE)        # its screen
    rect(img, 6, 5, 9, 6, CYAN)          # a glint
    rect(img, 10, 16, 13, 17, GREY)      # the stand
    rect(img, 5, 18, 18, 20, SILVER)     # the keyboard
    frame(img, 5, 18, 18, 20, BLACK)
    for x in range(7, 17, 2):
        img[19][x] = GREY
    return img


def folder():
    img = canvas()
    rect(img, 2, 5, 9, 7, YELLOW)        # the tab
    frame(img, 2, 5, 9, 7, BLACK)
    rect(img, 2, 7, 21, 19, YELLOW)      # the body
    frame(img, 2, 7, 21, 19, BLACK)
    for x in range(3, 21):
        img[8][x] = WHITE                # a light edge
    rect(img, 3, 18, 20, 18, GREY)       # its shadow
    return img


def bmp4(img):
    rows = []
    for row in reversed(img):            # bottom-up
        packed = bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
        rows.append(packed + b"\0" * (-len(packed) % 4))
    pixels = b"".join(rows)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels


for name, image in [("TNVBROWSECOMPUTERDIALOG", computer()), ("TNVBROWSEFOLDERDIALOG", folder())]:
    with open(name + ".bmp", "wb") as f:
        f.write(bmp4(image))
