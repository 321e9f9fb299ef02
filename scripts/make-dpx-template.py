#!/usr/bin/env python3
"""Writes Resources/dpx_template.dpx: the 8,192-byte header the DPX writer starts each
frame from (SMPTE 268M, little-endian). The writer fills in the file, image and time-code
fields it knows; every other field keeps the value given here: SMPTE 268M's "undefined"
(all bits set) for numbers, NUL for text, zero for reserved space and user data."""
import struct
import sys
from pathlib import Path

header = bytearray(8192)


def undefined(offset, size):
    header[offset:offset + size] = b"\xff" * size


def text(offset, size, value):
    data = value.encode("ascii")[:size]
    header[offset:offset + len(data)] = data


# File information header (0-767).
header[0:4] = b"XPDS"
text(8, 8, "v1.0")
text(160, 100, "Ordalith")       # creator
undefined(660, 4)                # encryption key: not encrypted

# Image information header (768-1407): element 1 is written by the writer; elements 2
# to 8 are undefined (numbers all ones, descriptions empty).
for element in range(1, 8):
    base = 780 + 72 * element
    undefined(base, 40)

# Image orientation header (1408-1663).
undefined(1408, 8)               # x and y offset
undefined(1416, 8)               # x and y centre
undefined(1620, 8)               # border validity
undefined(1628, 8)               # pixel aspect ratio

# Motion-picture film header (1664-1919).
undefined(1712, 4)               # frame position in sequence
undefined(1716, 4)               # sequence length
undefined(1720, 4)               # held count
undefined(1724, 4)               # frame rate
undefined(1728, 4)               # shutter angle

# Television header (1920-2047): the time code is written by the writer; no user bits.
struct.pack_into("<I", header, 1924, 0)
undefined(1928, 3)               # interlace, field number, video signal standard
undefined(1932, 40)              # sampling rates, frame rate, offsets, gamma, levels

target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "Resources" / "dpx_template.dpx"
target.write_bytes(bytes(header))
