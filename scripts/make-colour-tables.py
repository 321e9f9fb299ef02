#!/usr/bin/env python3
"""Writes the colour tables that new documents can take (Resources/netscape.clut,
Resources/windows and Resources/palm, which Palm pictures without a table of their own
use too) and RISC OS sprites fall back on (Resources/acorn_256.clut,
acorn_16.clut, acorn_4.clut) in the classic big-endian colour-table layout that "palm"
has: an 8-byte header (seed int32 0, flags int16 0x8000, size int16 = entries - 1), then
per entry value int16 (the index), red, green and blue uint16; and the RISC OS screen
mode table (Resources/riscos_modes).

netscape.clut: the 216 web colours, white first, each channel stepping down by 0x33.
windows: the Windows system palette: its 10 first static colours, the 216 web colours
(black first), 20 greys and its 10 last static colours.
palm: the Palm handheld's 8-bit system palette: the web colours but black in two halves
(blue 0xFF to 0x99, then 0x66 to 0x00), in each red descending, then blue, then green
fastest; then ten greys, silver, maroon, purple, green and teal, and black to the end
(the table palmtopnm and ImageMagick read Palm bitmaps with).
acorn_256.clut: RISC OS's default 256-colour palette: index bits 0-1 the tint shared by
the three components, bits 2 and 4 red, 5 and 6 green, 3 and 7 blue (the high two bits of
each four-bit component); acorn_16.clut and acorn_4.clut: the desktop's default 16 and
4 colours (greys from white to black, then its eight colours). The tables of fewer
colours are padded to 256 entries with black.
riscos_modes: 256 two-byte entries, the first byte the bits per pixel of RISC OS screen
mode m (0 for a mode that is not there or holds no sprites: teletext mode 7, 54 on).
"""
import os
import struct
import sys


def table(colours):
    out = struct.pack(">iHh", 0, 0x8000, len(colours) - 1)
    for index, (r, g, b) in enumerate(colours):
        out += struct.pack(">hHHH", index, r * 0x101, g * 0x101, b * 0x101)
    return out


def web(descending):
    steps = [0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00]
    if not descending:
        steps.reverse()
    return [(r, g, b) for r in steps for g in steps for b in steps]


def windows():
    first = [(0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00), (0x00, 0x00, 0x80),
             (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0xC0, 0xDC, 0xC0), (0xA6, 0xCA, 0xF0)]
    last = [(0xFF, 0xFB, 0xF0), (0xA0, 0xA0, 0xA4), (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00),
            (0xFF, 0xFF, 0x00), (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]
    greys = [(v, v, v) for v in (0x08 + 0x0C * i for i in range(20))]
    colours = first + web(False) + greys + last
    assert len(colours) == 256
    return colours


def palm():
    steps = [0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00]
    # Black, the cube's last colour, comes after the others.
    colours = [(r, g, b) for half in (steps[:3], steps[3:]) for r in steps for b in half for g in steps][:215]
    colours += [(v, v, v) for v in (0x11, 0x22, 0x44, 0x55, 0x77, 0x88, 0xAA, 0xBB, 0xDD, 0xEE)]
    colours += [(0xC0, 0xC0, 0xC0), (0x80, 0x00, 0x00), (0x80, 0x00, 0x80), (0x00, 0x80, 0x00), (0x00, 0x80, 0x80)]
    return padded(colours)


def acorn256():
    colours = []
    for c in range(256):
        tint = c & 3
        red = (4 if c & 0x04 else 0) | (8 if c & 0x10 else 0) | tint
        green = (4 if c & 0x20 else 0) | (8 if c & 0x40 else 0) | tint
        blue = (4 if c & 0x08 else 0) | (8 if c & 0x80 else 0) | tint
        colours.append((red * 0x11, green * 0x11, blue * 0x11))
    return colours


def padded(colours):
    return colours + [(0, 0, 0)] * (256 - len(colours))


ACORN_16 = [(0xFF, 0xFF, 0xFF), (0xDD, 0xDD, 0xDD), (0xBB, 0xBB, 0xBB), (0x99, 0x99, 0x99), (0x77, 0x77, 0x77),
            (0x55, 0x55, 0x55), (0x33, 0x33, 0x33), (0x00, 0x00, 0x00), (0x00, 0x44, 0x99), (0xEE, 0xEE, 0x00),
            (0x00, 0xCC, 0x00), (0xDD, 0x00, 0x00), (0xEE, 0xEE, 0xBB), (0x55, 0x88, 0x00), (0xFF, 0xBB, 0x00),
            (0x00, 0xBB, 0xFF)]
ACORN_4 = [(0xFF, 0xFF, 0xFF), (0xBB, 0xBB, 0xBB), (0x77, 0x77, 0x77), (0x00, 0x00, 0x00)]

# Bits per pixel of the screen modes 0 to 53 (RISC OS's mode list).
RISCOS_MODE_DEPTHS = [1, 2, 4, 1, 1, 2, 1, 0, 2, 4, 8, 2, 4, 8, 4, 8, 4, 4, 1, 2, 4, 8, 4, 1, 8, 1, 2, 4, 8, 1,
                      2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 1, 2, 4, 8, 4, 8, 1, 2, 4, 8]


def mode_table():
    depths = RISCOS_MODE_DEPTHS + [0] * (256 - len(RISCOS_MODE_DEPTHS))
    return bytes(b for d in depths for b in (d, 0))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources")
    with open(os.path.join(folder, "netscape.clut"), "wb") as f:
        f.write(table(web(True)))
    with open(os.path.join(folder, "windows"), "wb") as f:
        f.write(table(windows()))
    with open(os.path.join(folder, "palm"), "wb") as f:
        f.write(table(palm()))
    for name, colours in (("acorn_256.clut", acorn256()), ("acorn_16.clut", padded(ACORN_16)),
                          ("acorn_4.clut", padded(ACORN_4))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(table(colours))
    with open(os.path.join(folder, "riscos_modes"), "wb") as f:
        f.write(mode_table())


if __name__ == "__main__":
    main()
