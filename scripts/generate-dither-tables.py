#!/usr/bin/python3
"""Writes the dither table files of Resources from Resources/DitherTables.txt.

cell N    -> dither_NxN.dith: for each grey level N rows; each row one byte of dots
             (bit x set = dot x black), followed by a zero byte except for N = 4.
ordered N -> ordered_NxN.dith: big-endian 16-bit thresholds in rows of six entries.
"""
import os
import sys

LEVELS = {2: 5, 3: 10, 4: 16, 5: 26, 6: 37, 7: 50, 8: 64}


def blocks(text):
    kind, size, rows = None, 0, []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if words[0] in ("cell", "ordered"):
            if kind:
                yield kind, size, rows
            kind, size, rows = words[0], int(words[1]), []
        else:
            rows.append([int(w) for w in words])
    if kind:
        yield kind, size, rows


def cell_table(n, ranks):
    levels = LEVELS[n]
    out = bytearray()
    for level in range(levels):
        black = 0 if (level == levels - 1 and n in (4, 8)) else n * n - level
        for row in ranks:
            dots = sum(1 << x for x, rank in enumerate(row) if rank < black)
            out.append(dots)
            if n != 4:
                out.append(0)
    return bytes(out)


def ordered_table(n, thresholds):
    out = bytearray()
    for row in thresholds:
        for value in row + [0] * (6 - n):
            out += value.to_bytes(2, "big")
    return bytes(out)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")
    with open(os.path.join(folder, "DitherTables.txt")) as f:
        text = f.read()
    for kind, n, rows in blocks(text):
        if len(rows) != n or any(len(r) != n for r in rows):
            sys.exit("%s %d: expected %d rows of %d values" % (kind, n, n, n))
        if kind == "cell":
            name, data = "dither_%dx%d.dith" % (n, n), cell_table(n, rows)
        else:
            name, data = "ordered_%dx%d.dith" % (n, n), ordered_table(n, rows)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
