#!/usr/bin/env python3
"""Writes the applet's .ico files from their text pictures (assets/icons.txt).

Usage: make_icons.py ICONS_TXT OUTPUT_DIR

Each icon becomes one 16 x 16 entry of 24 bits per pixel with its AND mask:
a lit pixel is white and opaque, every other pixel black and transparent.
The output depends only on the text, so the files are the same everywhere.
"""
import os
import struct
import sys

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


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="ascii") as source:
        icons = parse(source.read())
    os.makedirs(argv[2], exist_ok=True)
    for name, rows in icons:
        path = os.path.join(argv[2], name)
        with open(path + ".tmp", "wb") as out:
            out.write(ico_bytes(rows))
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except ValueError as error:
        sys.stderr.write(f"{sys.argv[1]}: {error}\n")
        sys.exit(1)
