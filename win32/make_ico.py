#!/usr/bin/env python3
"""Makes tablora.ico, the icon of Tablora.exe, from the picture that
window/icon/make_icon.py draws (its geometry,
rasterised at each size into the classic 16-colour palette):

    python3 make_ico.py MAKE_ICON_PY OUTPUT_ICO

The icon holds the sizes that Windows shows:

    16 x 16, 32 x 32   4-bit (16 colours) bitmaps with an AND mask, which
                       every Windows draws
    48 x 48            a 32-bit bitmap with alpha (and its AND mask)
    256 x 256          a PNG with alpha (Windows Vista on)

Up to 48 pixels the pictures are the Qt window's own (the 32 and 48 are
the same pixels as app/resources/tablora-32.png and -48.png); larger, the
black outline is as thick, in proportion, as it is at 32 pixels, so that
the white centre still stands apart on a white ground.

Run at build time by CMake (win32/CMakeLists.txt); needs no library
beyond Python's own.
"""
import importlib.util
import struct
import sys
import zlib
from pathlib import Path


def load_drawing(path):
    """make_icon.py as a module: its palette and rasterise()."""
    found = importlib.util.spec_from_file_location("make_icon", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def picture(draw, size):
    """Rows of palette indexes: the picture at size pixels."""
    if size <= 48:
        return draw.rasterise(size)
    # rasterise() without its one-pixel outline: its majority vote alone.
    outline = draw.outline
    draw.outline = lambda rows: rows
    try:
        rows = draw.rasterise(size)
    finally:
        draw.outline = outline
    return thick_outline(rows, draw, max(1, round(size / 32)))


def thick_outline(rows, draw, thickness):
    """make_icon.outline() thickness pixels wide: the ground around all
    that is drawn, and the white centre along the arrows, turned black."""
    size = len(rows)
    full = (1 << size) - 1

    def mask(test):  # one int a row, bit x set where test(index) holds
        return [sum(1 << x for x, index in enumerate(row) if test(index))
                for row in rows]

    def grown(bits):  # by thickness pixels, alternately 4 and 8 neighbours
        for step in range(thickness):
            across = [(b | b << 1 | b >> 1) & full for b in bits]
            rows_near = across if step % 2 else bits
            bits = [across[y] | (rows_near[y - 1] if y > 0 else 0) |
                    (rows_near[y + 1] if y + 1 < size else 0)
                    for y in range(size)]
        return bits

    near_drawn = grown(mask(lambda i: i != draw.TRANSPARENT))
    near_arrows = grown(mask(lambda i: i not in (draw.TRANSPARENT, draw.WHITE)))
    result = [row[:] for row in rows]
    for y, row in enumerate(rows):
        for x, index in enumerate(row):
            if ((index == draw.TRANSPARENT and near_drawn[y] >> x & 1) or
                    (index == draw.WHITE and near_arrows[y] >> x & 1)):
                result[y][x] = draw.BLACK
    return result


def padded(row_bytes):
    """A bitmap row, padded to a multiple of 4 bytes."""
    return row_bytes + b"\x00" * (-len(row_bytes) % 4)


def and_mask(rows, transparent):
    """1 bit a pixel, 1 where the ground shows through; bottom row first."""
    data = b""
    for row in reversed(rows):
        bits = bytearray((len(row) + 7) // 8)
        for x, index in enumerate(row):
            if index == transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        data += padded(bytes(bits))
    return data


def bitmap_header(size, bit_count, image_size, colours):
    # The height counts the colour bitmap and the mask together.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bit_count, 0,
                       image_size, 0, 0, colours, 0)


def bmp_4bit(rows, draw):
    size = len(rows)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in draw.PALETTE)
    pixels = b""
    for row in reversed(rows):
        indexes = [0 if i == draw.TRANSPARENT else i for i in row]
        packed = bytes((indexes[x] << 4) | indexes[x + 1]
                       for x in range(0, size, 2))
        pixels += padded(packed)
    mask = and_mask(rows, draw.TRANSPARENT)
    return (bitmap_header(size, 4, len(pixels) + len(mask), 16) + palette +
            pixels + mask)


def rgba(index, draw):
    if index == draw.TRANSPARENT:
        return (0, 0, 0, 0)
    return draw.PALETTE[index] + (255,)


def bmp_32bit(rows, draw):
    size = len(rows)
    pixels = b""
    for row in reversed(rows):
        for index in row:
            r, g, b, a = rgba(index, draw)
            pixels += bytes((b, g, r, a))
    mask = and_mask(rows, draw.TRANSPARENT)
    return bitmap_header(size, 32, len(pixels) + len(mask), 0) + pixels + mask


def png_rgba(rows, draw):
    size = len(rows)
    raw = b"".join(
        b"\x00" + b"".join(bytes(rgba(index, draw)) for index in row)
        for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            draw.chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6,
                                            0, 0, 0)) +
            draw.chunk(b"IDAT", zlib.compress(raw, 9)) +
            draw.chunk(b"IEND", b""))


# (size, bits per pixel, colours in the palette, the image's encoder)
ENTRIES = [
    (16, 4, 16, bmp_4bit),
    (32, 4, 16, bmp_4bit),
    (48, 32, 0, bmp_32bit),
    (256, 32, 0, png_rgba),
]


def ico(draw):
    images = [(size, bits, colours, encode(picture(draw, size), draw))
              for size, bits, colours, encode in ENTRIES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for size, bits, colours, image in images:
        # A width or height of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256,
                                 colours, 0, 1, bits, len(image),
                                 offset + len(data))
        data += image
    return directory + data


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    output = Path(argv[2])
    partial = output.with_name(output.name + ".part")
    partial.write_bytes(ico(load_drawing(argv[1])))
    partial.replace(output)


if __name__ == "__main__":
    main(sys.argv)
