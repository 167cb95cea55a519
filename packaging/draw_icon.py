#!/usr/bin/env python3
"""Draws marvelo's icon: a handheld whose screen shows four tiles in four colours.

usage: draw_icon.py SIZE OUT.png   (SIZE a multiple of 32; the 32x32 drawing is scaled up)
"""
import struct
import sys
import zlib

BODY = (200, 200, 190, 255)
EDGE = (120, 120, 112, 255)
BEZEL = (70, 72, 84, 255)
DPAD = (40, 40, 44, 255)
BUTTON = (160, 30, 80, 255)
TILES = [(224, 72, 56, 255), (88, 184, 72, 255), (64, 112, 216, 255), (240, 200, 48, 255)]
CLEAR = (0, 0, 0, 0)


def draw32():
    px = [[CLEAR] * 32 for _ in range(32)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = colour

    # Body with rounded corners and a darker outline; the lower right corner rounder.
    rect(6, 1, 26, 31, EDGE)
    rect(7, 2, 25, 30, BODY)
    for x, y in [(6, 1), (25, 1), (6, 30), (25, 30), (24, 30), (25, 29)]:
        px[y][x] = CLEAR
    px[29][24] = EDGE
    # Screen bezel and the four coloured tiles.
    rect(8, 3, 24, 16, BEZEL)
    for i, colour in enumerate(TILES):
        x0 = 10 + (i % 2) * 6
        y0 = 4 + (i // 2) * 6
        rect(x0, y0, x0 + 6, y0 + 5, colour)
    # D-pad, A and B.
    rect(8, 21, 15, 23, DPAD)
    rect(10, 19, 13, 25, DPAD)
    rect(19, 21, 21, 23, BUTTON)
    rect(22, 19, 24, 21, BUTTON)
    # Select and Start.
    rect(13, 26, 15, 27, EDGE)
    rect(17, 26, 19, 27, EDGE)
    return px


def write_png(path, px, scale):
    size = len(px) * scale
    raw = bytearray()
    for row in px:
        line = bytearray([0])
        for colour in row:
            line += bytes(colour) * scale
        raw += bytes(line) * scale

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(
            ">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3 or int(sys.argv[1]) % 32:
        sys.exit(__doc__)
    write_png(sys.argv[2], draw32(), int(sys.argv[1]) // 32)


if __name__ == "__main__":
    main()
