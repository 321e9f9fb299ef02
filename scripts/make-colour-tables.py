#!/usr/bin/env python3
"""Writes the colour tables that new documents can take (Resources/netscape.clut and
Resources/windows) in the classic big-endian colour-table layout that "palm" has: an
8-byte header (seed int32 0, flags int16 0x8000, size int16 = entries - 1), then per
entry value int16 (the index), red, green and blue uint16.

netscape.clut: the 216 web colours, white first, each channel stepping down by 0x33.
windows: the Windows system palette: its 10 first static colours, the 216 web colours
(black first), 20 greys and its 10 last static colours.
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


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources")
    with open(os.path.join(folder, "netscape.clut"), "wb") as f:
        f.write(table(web(True)))
    with open(os.path.join(folder, "windows"), "wb") as f:
        f.write(table(windows()))


if __name__ == "__main__":
    main()
