#!/usr/bin/env python3
"""Draws the demo's tiles, maps and tables and writes them into demo.s between the
';; BEGIN GENERATED DATA' and ';; END GENERATED DATA' lines.

It also prints what the colour script needs: the CRC of each screen's hashed tiles
(tiles 0-79, as the emulator hashes them at LCD switch-on) and the custom tiles in
both of settilesetdata's forms.  Run it after changing the art:  python3 gen_tiles.py
"""
import math
import pathlib
import zlib

HERE = pathlib.Path(__file__).resolve().parent
HASHED_TILES = 80     # tiles 0-79 differ per screen and are hashed
FONT_BASE = 80        # tiles 80-127: the shared font and the window icon


def tile_bytes(rows):
    """rows: 8 strings of 8 colour numbers '0'-'3' -> 16 bytes, low plane first."""
    out = []
    for row in rows:
        lo = hi = 0
        for k, ch in enumerate(row):
            c = int(ch)
            lo |= (c & 1) << (7 - k)
            hi |= (c >> 1) << (7 - k)
        out += [lo, hi]
    return out


def grid_tiles(pixels, cols, rows):
    """Cuts a pixel grid (list of strings) into tiles, row by row."""
    tiles = []
    for ty in range(rows):
        for tx in range(cols):
            tiles.append([pixels[ty * 8 + y][tx * 8:tx * 8 + 8] for y in range(8)])
    return tiles


def draw(width, height, colour_at):
    return ["".join(str(colour_at(x, y)) for x in range(width)) for y in range(height)]


SOLID = ["00000000"] * 8
DITHER = ["01010101", "10101010", "00010001", "01000100", "00000000", "00010000", "00000000", "00000000"]

# ---------------------------------------------------------------- screen 1: the meadow
def sun(x, y):
    d = math.hypot(x - 7.5, y - 7.5)
    if d < 4.5:
        return 3
    if d < 6.5:
        return 1
    if d < 7.6 and (int(math.atan2(y - 7.5, x - 7.5) * 8 / math.pi) & 1):
        return 2
    return 0


def cloud(x, y):
    blobs = [(8, 10, 6), (16, 7, 7.5), (24, 10, 6), (13, 12, 5), (20, 12, 5)]
    inside = [math.hypot(x - bx, y - by) < r for bx, by, r in blobs]
    if not any(inside) or y > 15:
        return 0
    if y >= 13:
        return 3
    if y >= 11:
        return 2
    return 1


def hill(x, y):
    # two hill lines, period 64 pixels: far light hills and near darker ones
    far = 7 + 4 * math.sin(x * 2 * math.pi / 64)
    near = 11 + 3 * math.sin(x * 2 * math.pi / 32 + 1.3)
    if y >= near:
        return 3 if y >= near + 1.5 else 2
    if y >= far:
        return 1
    return 0


GRASS1 = ["00000000", "00100000", "00100010", "01000010", "00000100", "00010000", "10010000", "00000001"]
GRASS2 = ["00000000", "00000100", "01000100", "01000010", "00000000", "00100000", "00100010", "00000000"]
FLOWER_RED = ["00000000", "00110000", "01211000", "00110000", "00030000", "00033000", "00030000", "00000000"]
FLOWER_WHITE = ["00000000", "00000110", "00001221", "00000110", "00000300", "00003300", "00000300", "00000000"]
SOIL = ["00000000", "01000100", "00000000", "00100001", "10000000", "00001000", "00100000", "00000010"]
BUTTERFLY_UP = ["33000033", "31300313", "31133113", "03133130", "00122100", "03133130", "33000033", "00000000"]
BUTTERFLY_DOWN = ["00000000", "00000000", "33300333", "31133113", "01122110", "31133113", "03300330", "00000000"]

s1_tiles = [SOLID, DITHER, SOLID, DITHER, SOLID, DITHER]          # 0-5: sky bands
s1_tiles += grid_tiles(draw(16, 16, sun), 2, 2)                    # 6-9: sun
s1_tiles += grid_tiles(draw(32, 16, cloud), 4, 2)                  # 10-17: cloud
s1_tiles += grid_tiles(draw(64, 16, hill), 8, 2)                   # 18-33: hills
s1_tiles += [GRASS1, GRASS2, FLOWER_RED, FLOWER_WHITE, SOIL]       # 34-38: meadow
s1_tiles += [SOLID] * (64 - len(s1_tiles))
s1_tiles += [BUTTERFLY_UP, BUTTERFLY_DOWN] * 2                     # 64-67: two butterflies
s1_tiles += [SOLID] * (HASHED_TILES - len(s1_tiles))


def s1_map():
    rows = []
    seed = 7
    for y in range(16):
        row = []
        for x in range(32):
            if y <= 2:
                t = 0
                if 3 <= x <= 4 and 1 <= y <= 2:
                    t = 6 + (y - 1) * 2 + (x - 3)
            elif y == 3:
                t = 1
            elif y <= 5:
                t = 2
                for cx in (10, 23):
                    if cx <= x < cx + 4:
                        t = 10 + (y - 4) * 4 + (x - cx)
            elif y == 6:
                t = 3
            elif y == 7:
                t = 4
            elif y == 8:
                t = 5
            elif y <= 10:
                t = 18 + (y - 9) * 8 + (x % 8)
            elif y == 15:
                t = 38
            else:
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                r = (seed >> 16) % 10
                t = 36 if r == 0 else 37 if r == 1 else 34 if r < 6 else 35
            row.append(t)
        rows.append(row)
    return rows


# ---------------------------------------------------------------- screen 2: space
STAR_SMALL = ["00000000", "00000000", "00000000", "00010000", "00000000", "00000000", "00000000", "00000000"]
STAR_BIG = ["00000000", "00030000", "00030000", "03323300", "00030000", "00030000", "00000000", "00000000"]
STAR_TWINKLE = ["00000000", "00000000", "00000100", "00001210", "00000100", "00000000", "00000000", "00000000"]
STAR_FAR = ["00000000", "00000000", "00000000", "00000000", "00000000", "02000000", "00000000", "00000000"]


def planet(x, y):
    # ringed planet 32x32 pixels, lit from the upper left
    cx, cy = 15.5, 15.5
    dx, dy = x - cx, y - cy
    ring = ((dx * 0.96 + dy * 0.28) / 15.0) ** 2 + ((-dx * 0.28 + dy * 0.96) / 4.2) ** 2
    in_ring = 0.62 < ring < 1.0
    front = (-dx * 0.28 + dy * 0.96) > 0
    d = math.hypot(dx, dy)
    if d < 10 and not (in_ring and front):
        light = (dx + 4) ** 2 + (dy + 4) ** 2
        band = int((dy + 10) / 3) % 3 == 1
        if light < 30:
            return 1
        return 3 if d > 8.5 or band else 2
    if in_ring:
        return 1
    return 0


def moon(x, y):
    d = math.hypot(x - 7.5, y - 7.5)
    if d >= 7:
        return 0
    if math.hypot(x - 5, y - 5) < 2 or math.hypot(x - 10, y - 9) < 1.6:
        return 3
    return 1 if math.hypot(x - 10.5, y - 4.5) > 8 else 2


ROCKET_NOSE = ["00000000", "32220000", "32223300", "21112230", "21112230", "32223300", "32220000", "00000000"]
ROCKET_TAIL = ["33000000", "22300000", "11123000", "11112330", "11112330", "11123000", "22300000", "33000000"]
FLAME_A = ["00000000", "00000000", "00023331", "02233331", "02233331", "00023331", "00000000", "00000000"]
FLAME_B = ["00000000", "00003331", "00223331", "22233331", "22233331", "00223331", "00003331", "00000000"]
UFO_A = ["00033000", "00322300", "02222220", "31111113", "23232323", "02222220", "00000000", "00000000"]
UFO_B = ["00033000", "00322300", "02222220", "31111113", "32323232", "02222220", "00000000", "00000000"]

s2_tiles = [SOLID, STAR_SMALL, STAR_BIG, STAR_TWINKLE, STAR_FAR]  # 0-4: space and stars
s2_tiles += grid_tiles(draw(32, 32, planet), 4, 4)                 # 5-20: planet
s2_tiles += grid_tiles(draw(16, 16, moon), 2, 2)                   # 21-24: moon
s2_tiles += [SOLID] * (64 - len(s2_tiles))
s2_tiles += [ROCKET_TAIL, ROCKET_NOSE, FLAME_A, FLAME_B, UFO_A, UFO_B]  # 64-69
s2_tiles += [SOLID] * (HASHED_TILES - len(s2_tiles))


def s2_map():
    rows = []
    seed = 99
    for y in range(16):
        row = []
        for x in range(32):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            r = (seed >> 16) % 24
            t = {0: 1, 1: 2, 2: 3, 3: 4, 4: 1, 5: 4}.get(r, 0)
            if 12 <= x < 16 and 3 <= y < 7:
                t = 5 + (y - 3) * 4 + (x - 12)
            if 26 <= x < 28 and 10 <= y < 12:
                t = 21 + (y - 10) * 2 + (x - 26)
            row.append(t)
        rows.append(row)
    return rows


# ---------------------------------------------------------------- the shared font
FONT = {
    " ": ["00000", "00000", "00000", "00000", "00000", "00000", "00000"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    ":": ["00000", "00100", "00100", "00000", "00100", "00100", "00000"],
}
FONT_ORDER = list(FONT)
# the ROM's own icon: a plain framed box, which the script replaces with a drawn tile
ICON = ["33333333", "30000003", "30222203", "30200203", "30200203", "30222203", "30000003", "33333333"]
ICON_TILE = 127


def glyph_tile(rows5):
    # 5x7 glyph on rows 1-7, so the window's two text rows keep a line apart; colour 3
    # body, colour 2 shadow to the lower right
    pix = [[0] * 9 for _ in range(9)]
    for y, r in enumerate(rows5, 1):
        for x, ch in enumerate(r):
            if ch == "1":
                pix[y + 1][x + 2] = 2
    for y, r in enumerate(rows5, 1):
        for x, ch in enumerate(r):
            if ch == "1":
                pix[y][x + 1] = 3
    pix = [row[:8] for row in pix[:8]]
    return ["".join(map(str, row)) for row in pix]


font_tiles = [glyph_tile(FONT[ch]) for ch in FONT_ORDER]
font_tiles += [SOLID] * (ICON_TILE - FONT_BASE - len(font_tiles)) + [ICON]


def text_row(text):
    assert len(text) == 20, text
    out = [ICON_TILE if ch == "@" else FONT_BASE + FONT_ORDER.index(ch) for ch in text]
    return out + [FONT_BASE] * 12


S1_WINDOW = ["@ MARVELO   MEADOW @", "  PRESS START OR A  "]
S2_WINDOW = ["@ MARVELO    SPACE @", "  PRESS START OR A  "]

# ---------------------------------------------------------------- custom tiles for the script
CUSTOM_FLOWER = ["00011000", "01122110", "01233210", "12333321", "01233210", "01122110", "00011000", "00000000"]
CUSTOM_STAR = ["00011000", "00011000", "11123111", "01233210", "00122100", "01211210", "11000011", "00000000"]

# sprites: phase, base Y, mode (0 right 1 px/frame, 1 right 2 px/frame, 2 left 1 px/frame),
# X offset, tile, animated (0/1), attributes, padding
S1_SPRITES = [
    (0, 48, 0, 0, 64, 1, 0x00), (20, 64, 1, 60, 66, 1, 0x00), (40, 40, 0, 120, 66, 1, 0x00),
    (10, 80, 2, 30, 64, 1, 0x20), (30, 56, 0, 180, 64, 1, 0x00), (50, 96, 2, 200, 66, 1, 0x20),
    (5, 88, 1, 100, 64, 1, 0x00), (25, 72, 2, 90, 66, 1, 0x20),
]
S2_SPRITES = [
    (0, 100, 2, 100, 65, 0, 0x20), (0, 100, 2, 108, 64, 0, 0x20), (0, 100, 2, 116, 66, 1, 0x20),
    (0, 36, 0, 0, 68, 1, 0x00), (16, 52, 1, 64, 68, 1, 0x00), (32, 44, 0, 128, 68, 1, 0x00),
    (48, 60, 0, 192, 68, 1, 0x00), (8, 76, 1, 200, 68, 1, 0x00),
]


def sine_table():
    return [round(10 * math.sin(i * 2 * math.pi / 64)) & 0xFF for i in range(64)]


def flat(tiles):
    return [b for t in tiles for b in tile_bytes(t)]


def db_lines(label, data, comment):
    out = [f"{label}:\t\t\t; {comment}"]
    for i in range(0, len(data), 16):
        out.append("\t.db " + ",".join(f"0x{b:02x}" for b in data[i:i + 16]))
    return out


def pixel_form(rows):
    # settilesetdata's L form: digit 1 is colour 0, digit 0 is colour 1
    return "".join({"0": "1", "1": "0"}.get(ch, ch) for row in rows for ch in row)


def main():
    s1 = flat(s1_tiles)
    s2 = flat(s2_tiles)
    assert len(s1) == len(s2) == HASHED_TILES * 16
    sprites = lambda table: [b for s in table for b in s + (0,)]
    lines = []
    lines += db_lines("sine", sine_table(), "64 steps of a sine, amplitude 10 pixels")
    lines += db_lines("s1_tiles", s1, "meadow: tiles 0-79")
    lines += db_lines("s1_map", [t for r in s1_map() for t in r], "meadow: background rows 0-15")
    lines += db_lines("s1_window", text_row(S1_WINDOW[0]) + text_row(S1_WINDOW[1]), "meadow: window rows")
    lines += db_lines("s1_sprites", sprites(S1_SPRITES), "meadow: butterflies")
    lines += db_lines("s2_tiles", s2, "space: tiles 0-79")
    lines += db_lines("s2_map", [t for r in s2_map() for t in r], "space: background rows 0-15")
    lines += db_lines("s2_window", text_row(S2_WINDOW[0]) + text_row(S2_WINDOW[1]), "space: window rows")
    lines += db_lines("s2_sprites", sprites(S2_SPRITES), "space: rocket and saucers")
    lines += db_lines("font_tiles", flat(font_tiles), "tiles 80-127: font and icon")

    source = HERE / "demo.s"
    text = source.read_text().splitlines()
    begin = text.index(";; BEGIN GENERATED DATA")
    end = text.index(";; END GENERATED DATA")
    source.write_text("\n".join(text[:begin + 1] + lines + text[end:]) + "\n")

    print(f"meadow CRC [{zlib.crc32(bytes(s1)):08x}]")
    print(f"space  CRC [{zlib.crc32(bytes(s2)):08x}]")
    print("flower hex:", "".join(f"{b:02x}" for b in tile_bytes(CUSTOM_FLOWER)))
    print("star pixels:", pixel_form(CUSTOM_STAR))
    print("font:", {ch: FONT_BASE + i for i, ch in enumerate(FONT_ORDER)})


if __name__ == "__main__":
    main()
