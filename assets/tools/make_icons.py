#!/usr/bin/env python3
"""Writes the applet's icon files from their text sources.

Usage: make_icons.py SOURCE OUTPUT_DIR

Two kinds of source, told apart by their first line that is not a comment:
- "icon NAME.ico": the page's pictures (assets/icons.txt). Each icon becomes
  one 16 x 16 entry of 24 bits per pixel with its AND mask: a lit pixel is
  white and opaque, every other pixel black and transparent.
- "name NAME": the application's picture (assets/app_icon.txt), shapes in
  a unit square drawn at every size of its "sizes" line into NAME.ico (each
  entry a 32-bit PNG: every Windows the program runs on reads PNG entries
  at any size, and they take a fifth of the bitmaps' room in the program's
  resources and in the page's favicon) and NAME.png (the largest size).
The output depends only on the text, so the files are the same everywhere.
"""
import math
import os
import re
import struct
import sys
import zlib

SIDE = 16


def parse(text):
    icons = []
    name, rows = None, []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        # Comments start with "# "; pixel rows never hold a space.
        if not line or line == "#" or line.startswith("# "):
            continue
        if line.startswith("icon "):
            if name is not None:
                raise ValueError(f"line {number}: {name} has {len(rows)} rows, not {SIDE}")
            name = line[5:].strip()
            if not name.endswith(".ico") or os.sep in name or "/" in name:
                raise ValueError(f"line {number}: bad icon file name {name!r}")
            continue
        if name is None:
            raise ValueError(f"line {number}: pixels before any 'icon' line")
        if len(line) != SIDE or set(line) - {"#", "."}:
            raise ValueError(f"line {number}: a row is {SIDE} of '#' and '.'")
        rows.append(line)
        if len(rows) == SIDE:
            icons.append((name, rows))
            name, rows = None, []
    if name is not None:
        raise ValueError(f"{name} has {len(rows)} rows, not {SIDE}")
    return icons


def ico_bytes(rows):
    # Bitmap rows are stored bottom row first; the header's height counts
    # the image and the mask together.
    image = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        for pixel in row:
            image += b"\xff\xff\xff" if pixel == "#" else b"\x00\x00\x00"
        bits = 0
        for pixel in row:
            bits = (bits << 1) | (0 if pixel == "#" else 1)
        mask += struct.pack(">H", bits) + b"\x00\x00"  # rows padded to 4 bytes
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, 2 * SIDE, 1, 24, 0,
                         len(image) + len(mask), 0, 0, 0, 0)
    entry = header + bytes(image) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    directory += struct.pack("<BBBBHHII", SIDE, SIDE, 0, 0, 1, 24, len(entry), 6 + 16)
    return directory + entry


# The application's picture ------------------------------------------------

SHAPES = {"roundrect": 5, "ring": 5, "circle": 3, "line": 5}
ICO_SIZES = {16, 20, 24, 32, 40, 48, 64, 256}


def parse_picture(text):
    name, sizes, shapes = None, None, []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line == "#" or line.startswith("# "):
            continue
        words = line.split()
        if words[0] == "name" and len(words) == 2:
            if not words[1].isidentifier():
                raise ValueError(f"line {number}: bad picture name {words[1]!r}")
            name = words[1]
        elif words[0] == "sizes":
            sizes = [int(word) for word in words[1:] if word.isdigit()]
            if len(sizes) != len(words) - 1 or not sizes or set(sizes) - ICO_SIZES:
                raise ValueError(f"line {number}: sizes are among {sorted(ICO_SIZES)}")
            if len(set(sizes)) != len(sizes):
                raise ValueError(f"line {number}: a size is named twice")
        elif words[0] in SHAPES:
            if len(words) != 2 + SHAPES[words[0]] or not re.fullmatch("[0-9a-fA-F]{6}", words[1]):
                raise ValueError(f"line {number}: {words[0]} takes a colour RRGGBB and "
                                 f"{SHAPES[words[0]]} numbers")
            try:
                numbers = [float(word) for word in words[2:]]
            except ValueError:
                raise ValueError(f"line {number}: not a number") from None
            if any(not -1.0 <= value <= 2.0 for value in numbers):
                raise ValueError(f"line {number}: a number outside -1 to 2")
            colour = tuple(int(words[1][i:i + 2], 16) for i in (0, 2, 4))
            shapes.append((words[0], colour, numbers))
        else:
            raise ValueError(f"line {number}: unknown line {words[0]!r}")
    if name is None or sizes is None or not shapes:
        raise ValueError("a picture needs a name line, a sizes line and a shape")
    return name, sorted(sizes), shapes


def length(x, y):
    # Not math.hypot: its last bit may differ between C libraries, sqrt's
    # may not.
    return math.sqrt(x * x + y * y)


def distance(shape, numbers, x, y):
    """Signed distance from (x, y) to the shape's edge, negative inside."""
    if shape == "roundrect":
        left, top, right, bottom, radius = numbers
        qx = abs(x - (left + right) / 2) - ((right - left) / 2 - radius)
        qy = abs(y - (top + bottom) / 2) - ((bottom - top) / 2 - radius)
        return length(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    if shape == "circle":
        cx, cy, radius = numbers
        return length(x - cx, y - cy) - radius
    if shape == "ring":
        cx, cy, outer, inner, below = numbers
        band = abs(length(x - cx, y - cy) - (outer + inner) / 2) - (outer - inner) / 2
        return max(band, y - below)
    x1, y1, x2, y2, half = numbers  # line
    dx, dy = x2 - x1, y2 - y1
    t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy) if dx or dy else 0.0
    t = min(max(t, 0.0), 1.0)
    return length(x - x1 - t * dx, y - y1 - t * dy) - half


def render(shapes, side):
    """Rows of (r, g, b, a) bytes, top row first: each shape painted over
    the ones before it, its edge smoothed over one pixel."""
    rows = []
    for row in range(side):
        pixels = []
        y = (row + 0.5) / side
        for column in range(side):
            x = (column + 0.5) / side
            red = green = blue = alpha = 0.0
            for shape, colour, numbers in shapes:
                cover = min(max(0.5 - distance(shape, numbers, x, y) * side, 0.0), 1.0)
                if cover == 0.0:
                    continue
                under = alpha * (1.0 - cover)
                alpha = cover + under
                red = (colour[0] * cover + red * under) / alpha
                green = (colour[1] * cover + green * under) / alpha
                blue = (colour[2] * cover + blue * under) / alpha
            opacity = int(alpha * 255 + 0.5)
            if opacity == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append((int(red + 0.5), int(green + 0.5), int(blue + 0.5), opacity))
        rows.append(pixels)
    return rows


def png_bytes(rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    side = len(rows)
    raw = bytearray()
    for pixels in rows:
        raw.append(0)  # no filter
        for pixel in pixels:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def picture_files(text):
    name, sizes, shapes = parse_picture(text)
    images = {side: render(shapes, side) for side in sizes}
    entries = [(side, png_bytes(images[side])) for side in sizes]
    ico = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for side, data in entries:
        ico += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in entries:
        ico += data
    return {name + ".ico": ico, name + ".png": png_bytes(images[sizes[-1]])}


def write(path, data):
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="ascii") as source:
        text = source.read()
    os.makedirs(argv[2], exist_ok=True)
    first = next((line.strip() for line in text.splitlines()
                  if line.strip() and line.strip() != "#" and not line.strip().startswith("# ")), "")
    if first.startswith("name "):
        for file_name, data in picture_files(text).items():
            write(os.path.join(argv[2], file_name), data)
        return 0
    for name, rows in parse(text):
        write(os.path.join(argv[2], name), ico_bytes(rows))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except ValueError as error:
        sys.stderr.write(f"{sys.argv[1]}: {error}\n")
        sys.exit(1)
