"""Files damaged inside rather than cut at their end, each made by its format's own
writer (ImageMagick, netpbm, GDAL, Pillow) and then damaged at a fixed place: bytes the
format cannot hold there (a code beyond the table, a run past the line, a checksum that
fails, a non-number where a number must be, a page that ends early).

    damage_inside_fixtures.py <folder>    writes the sound files and the damaged copies
                                          and prints the damaged copies' names
"""

import os
import struct
import subprocess
import sys


def _entries(t):
    """The first directory's entries of a little-endian TIFF: (offset, tag, kind, count, value)."""
    ifd = struct.unpack("<I", t[4:8])[0]
    for i in range(struct.unpack("<H", t[ifd:ifd + 2])[0]):
        e = ifd + 2 + 12 * i
        yield (e,) + struct.unpack("<HHII", t[e:e + 12])


def _only_strip(t):
    """Where the strip of a one-strip TIFF starts and how long it is."""
    found = {tag: (count, value) for _, tag, _, count, value in _entries(t)}
    assert found[273][0] == 1, "the TIFF has %d strips" % found[273][0]
    return found[273][1], found[279][1]


def make(folder):
    """Writes the files into the folder; the damaged copies' names, sorted."""
    run = lambda command: subprocess.run(command, shell=True, cwd=folder, check=True, timeout=120,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("convert -seed 4 -size 160x120 plasma:red-blue src.png && convert src.png src.ppm && "
        "convert src.png -monochrome -compress Group4 g4.tif && "
        "convert src.png -monochrome cals:a.cal && convert src.png -monochrome pbm:m.pbm && pbmtogem m.pbm > a.img && "
        "convert src.png -colors 200 -type Palette a.pcx && convert src.png -depth 8 pgm:g.pgm && "
        "gdal_translate -q -of AAIGrid g.pgm a.asc && pnmtoplainpnm src.ppm > plain.ppm && convert src.png a.gif && "
        "convert src.png -compress jpeg -define tiff:tile-geometry=32x32 tiles.tif && "
        "convert src.png '(' src.png -negate ')' '(' src.png -flip ')' three.dcx && convert src.png a.pfm && "
        "convert src.png -compress lzw -define tiff:rows-per-strip=8 strips.tif && "
        "/usr/bin/python3 -c 'from PIL import Image; i = Image.open(\"src.png\"); i.convert(\"1\").save(\"a.msp\"); "
        "i.resize((128, 128)).save(\"a.icns\"); i.save(\"a.jp2\")'")
    p = lambda name: os.path.join(folder, name)
    read = lambda name: bytearray(open(p(name), "rb").read())
    out = {}
    # Group 4: sixteen bytes of ones in the middle of the coded rows.
    t = read("g4.tif")
    at, n = _only_strip(t)
    t[at + n // 2:at + n // 2 + 16] = b"\xff" * 16
    out["fax.tif"] = t
    c = read("a.cal")
    mid = 2048 + (len(c) - 2048) // 2
    c[mid:mid + 16] = b"\x00" * 16
    out["fax.cal"] = c
    # GEM: a solid run of 0x85 bytes at a line's last byte.
    m = read("a.img")
    head = struct.unpack(">H", m[2:4])[0] * 2
    width = struct.unpack(">H", m[12:14])[0]
    out["run.img"] = m[:head] + bytes([0x80, (width + 7) // 8 - 1]) + bytes((width + 7) // 8 - 1) + bytes([0x85]) + m[head:]
    # PCX: a run of 63 at the first line's end.
    x = read("a.pcx")
    bytes_per_line = struct.unpack("<H", x[66:68])[0]
    out["run.pcx"] = x[:128] + bytes([0xC1, 0]) * (bytes_per_line - 1) + bytes([0xFF, 7]) + x[128:]
    g = read("a.asc").split(b"\n")
    g[8] = b"12 1x2 " + g[8]
    out["junk.asc"] = b"\n".join(g)
    q = read("plain.ppm").split(b"\n")
    q[5] = b"17 q " + q[5]
    out["junk.ppm"] = b"\n".join(q)
    # GIF: the image data's middle set to all ones (codes beyond the table).
    f = read("a.gif")
    mid = len(f) // 2
    f[mid:mid + 16] = b"\xff" * 16
    out["code.gif"] = f
    # GIF: the last data sub-block claiming more bytes than the file has left (its pixels
    # all come before the end, the file is cut all the same).
    g = read("a.gif")
    at = 13 + (3 * (2 << (g[10] & 7)) if g[10] & 0x80 else 0)
    while g[at] == 0x21:
        at += 2
        while g[at]:
            at += 1 + g[at]
        at += 1
    at += 10 + (3 * (2 << (g[at + 9] & 7)) if g[at + 9] & 0x80 else 0) + 1
    last = at
    while g[at]:
        last = at
        at += 1 + g[at]
    g[last] = 255
    out["subblock.gif"] = g
    # A JPEG tile given half its bytes.
    t = read("tiles.tif")
    for _, tag, _, _, value in _entries(t):
        if tag == 325:
            t[value + 4:value + 8] = struct.pack("<I", struct.unpack("<I", t[value + 4:value + 8])[0] // 2)
    out["tile-short.tif"] = t
    d = read("three.dcx")
    last = struct.unpack("<I", d[12:16])[0]
    out["pages-cut.dcx"] = d[:last + (len(d) - last) // 2]
    s = read("a.msp")
    s[24] ^= 0x5A  # the header's checksum
    out["checksum.msp"] = s
    w = read("a.pfm")
    out["width.pfm"] = w.replace(b"160 120", b"16\xCB0 120", 1)
    # The scale line, whose sign gives the byte order, made zero.
    lines = bytes(w).split(b"\n", 3)
    out["scale.pfm"] = b"\n".join(lines[:2] + [b"0"] + lines[3:])
    # StripByteCounts counting one value fewer than StripOffsets.
    t = read("strips.tif")
    for e, tag, _, count, _ in _entries(t):
        if tag == 279:
            t[e + 4:e + 8] = struct.pack("<I", count - 1)
    out["counts.tif"] = t
    # JPEG 2000: the codestream cut inside its tile's data.
    j = read("a.jp2")
    out["cut.jp2"] = j[:len(j) * 6 // 10]
    i = read("a.icns")
    out["cut.icns"] = i[:len(i) // 2]
    for name, data in out.items():
        open(p(name), "wb").write(bytes(data))
    return sorted(out)


if __name__ == "__main__":
    for name in make(sys.argv[1]):
        print(name)
