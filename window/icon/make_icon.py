#!/usr/bin/env python3
"""Draws Tablora's icon: two arrows chasing each other around a white centre.

The picture is rasterised from its geometry (no image library needed) into
indexed PNG files in the classic 16-colour palette, with a transparent
ground, at 32 x 32 and 48 x 48 pixels (the Qt window's, kept in
app/resources/); win32/make_ico.py draws the Windows icon from the same
geometry:

    python3 make_icon.py [OUTPUT_DIR] [--preview DIR]

--preview also writes each icon enlarged 8 times on a grey ground, to look at.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00),
    (0x80, 0x80, 0x00), (0x00, 0x00, 0x80), (0x80, 0x00, 0x80),
    (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0x80, 0x80, 0x80),
    (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF),
    (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, NAVY, RED, YELLOW, BLUE, WHITE = 0, 1, 4, 9, 11, 12, 15
TRANSPARENT = len(PALETTE)  # one more palette entry, fully transparent

# The design on a 32-unit square, centred on (16, 16). Angles are in
# degrees, clockwise from the right as the picture is seen (y points down).
CENTRE = 16.0
RING_INNER, RING_OUTER = 8.5, 13.0
CENTRE_RADIUS = 5.0
HEAD_HALF_WIDTH = 5.0
# (tail angle, head start, tip angle, body colour, head colour)
ARROWS = [
    (95.0, 210.0, 255.0, MAROON, RED),   # head at the top left
    (275.0, 390.0, 435.0, NAVY, BLUE),    # head at the bottom right
]
TIP_SHARE = 0.35  # the last part of a head, towards its tip, is yellow
SAMPLES = 4      # sub-samples per pixel side


def colour_at(x, y):
    """The colour of the design at (x, y) in design units, or None."""
    dx, dy = x - CENTRE, y - CENTRE
    radius = math.hypot(dx, dy)
    if radius <= CENTRE_RADIUS:
        return WHITE
    angle = math.degrees(math.atan2(dy, dx)) % 360.0
    middle = (RING_INNER + RING_OUTER) / 2
    for tail, head, tip, body_colour, head_colour in ARROWS:
        for turn in (angle, angle + 360.0):
            if tail <= turn < head and RING_INNER <= radius <= RING_OUTER:
                return body_colour
            if head <= turn <= tip:
                left = (tip - turn) / (tip - head)
                if abs(radius - middle) <= HEAD_HALF_WIDTH * left:
                    return YELLOW if left < TIP_SHARE else head_colour
    return None


def rasterise(size):
    """Rows of palette indexes: the majority colour of each pixel's samples,
    then a black outline around everything drawn."""
    scale = 32.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            votes = {}
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at((px + (sx + 0.5) / SAMPLES) * scale,
                                       (py + (sy + 0.5) / SAMPLES) * scale)
                    votes[colour] = votes.get(colour, 0) + 1
            best = max(votes, key=votes.get)
            row.append(TRANSPARENT if best is None else best)
        rows.append(row)
    return outline(rows)


def outline(rows):
    size = len(rows)

    def drawn(x, y):
        return 0 <= x < size and 0 <= y < size and rows[y][x] != TRANSPARENT

    result = [row[:] for row in rows]
    for y in range(size):
        for x in range(size):
            if rows[y][x] != TRANSPARENT:
                continue
            if any(drawn(x + dx, y + dy) for dx, dy in
                   ((1, 0), (-1, 0), (0, 1), (0, -1))):
                result[y][x] = BLACK
    # The borders between an arrow and the ground inside the ring get the
    # outline too, so that the white centre stands apart from the arrows.
    for y in range(size):
        for x in range(size):
            if rows[y][x] == WHITE and any(
                    drawn(x + dx, y + dy) and rows[y + dy][x + dx] != WHITE
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                result[y][x] = BLACK
    return result


def chunk(kind, data):
    body = kind + data
    return (struct.pack(">I", len(data)) + body +
            struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))


def png(rows, palette, alpha):
    """An 8-bit indexed PNG of rows with the given palette and alphas."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3,
                                       0, 0, 0)) +
            chunk(b"PLTE", b"".join(bytes(c) for c in palette)) +
            chunk(b"tRNS", bytes(alpha)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def icon_png(rows):
    palette = PALETTE + [(0, 0, 0)]
    return png(rows, palette, [255] * len(PALETTE) + [0])


def preview_png(rows, factor=8):
    """The icon enlarged, on the palette's grey, to judge it by eye."""
    grey = 8
    big = []
    for row in rows:
        line = []
        for index in row:
            line += [grey if index == TRANSPARENT else index] * factor
        big += [line] * factor
    return png(big, PALETTE, [255] * len(PALETTE))


def main(argv):
    args = list(argv[1:])
    preview = None
    if "--preview" in args:
        at = args.index("--preview")
        preview = Path(args[at + 1])
        del args[at:at + 2]
    out = Path(args[0]) if args else Path(__file__).resolve().parent
    for size in (32, 48):
        rows = rasterise(size)
        (out / f"tablora-{size}.png").write_bytes(icon_png(rows))
        if preview:
            (preview / f"tablora-{size}-x8.png").write_bytes(
                preview_png(rows))


if __name__ == "__main__":
    main(sys.argv)
