"""Files of the legacy raster formats written byte by byte from their layouts: one file
a format (its name carrying the extension its reader expects) and the Format code the
program gives it. The weakly identified formats (BUF, VITRONIC, TRS-80, Dr. Halo) are
found by detection only when the user allows more than the clear formats; they carry
the load index that opens them as the format the user names.

    legacy_raster_fixtures.py <folder>    writes the files and prints "name code [index]"
"""

# The load index of the formats detection leaves to the user's choice.
NAMED_ONLY = {"hsv.buf": 116, "scan.vtp": 82, "screen.trs": 63, "halo.CUT": 57}

import functools
import operator
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def six(v):
    """An 8-bit component as the 6-bit one the DOS palettes store."""
    return v >> 2


def dl_animation(colours):
    """A version 1 DL file of 160 x 100 frames, each frame filled with its own colour
    (palette entry i + 1), its frame list naming them in order."""
    palette = bytearray(768)
    for i, (r, g, b) in enumerate(colours):
        palette[3 * (i + 1):3 * (i + 2)] = bytes([six(r), six(g), six(b)])
    screens = (len(colours) + 3) // 4
    data = bytearray(screens * 64000)
    for n in range(len(colours)):
        start = (n // 2) * 32000 + (n % 2) * 160
        for y in range(100):
            data[start + 320 * y:start + 320 * y + 160] = bytes([n + 1]) * 160
    title = bytes((~c) & 0xFF for c in b"WALK") + b"\xFF" + bytes(15)
    listed = bytes((n // 4 + 1) * 10 + (n % 4 + 1) for n in range(len(colours)))
    return bytes([1]) + title + bytes([screens]) + struct.pack("<H", len(listed)) + palette + data + listed


def pattern(n, seed):
    s = seed
    out = bytearray(n)
    for i in range(n):
        s = (s * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (s >> 16) & 0xFF
    return bytes(out)


def c64_pack(data):
    """The C64 packed form: runs of four or more (and every byte 254) as 254, value,
    count."""
    out = bytearray()
    i = 0
    while i < len(data):
        n = 1
        while i + n < len(data) and data[i + n] == data[i] and n < 255:
            n += 1
        if n >= 4 or data[i] == 254:
            out += bytes([254, data[i], n])
        else:
            out += data[i:i + n]
        i += n
    return bytes(out)


def c64_memory(length, seed, start):
    """A memory image of the given length: the two load-address bytes, then long runs
    of patterned values (a picture with areas, as paint programs make them)."""
    values = pattern(length // 40 + 1, seed)
    body = bytearray(values[i // 40] for i in range(length))
    body[0:len(start)] = start
    return bytes(body)


def png_bytes(width, height, rgb):
    """An RGB PNG of the given rows (bytes of R, G, B)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgb[3 * width * y:3 * width * (y + 1)] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pict_v1(width, rows):
    """A version-1 QuickDraw picture of one BitsRect of 1-bit rows (a set bit black)."""
    height = len(rows)
    row_bytes = len(rows[0])
    frame = struct.pack(">hhhh", 0, 0, height, width)
    body = frame + b"\x11\x01" + b"\x90" + struct.pack(">h", row_bytes) + frame * 3 + b"\0\0" + b"".join(rows)
    body += b"\xff"
    return struct.pack(">H", 0) + body


def imq_file():
    """An 800 x 800 IMQ file written by the IMQ tests' own fixture writer."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Backend", "Formats", "Minor",
                          "imq_fixture.py")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "x.imq")
        subprocess.run([sys.executable, script, out, os.path.join(folder, "x.raw"), "800"], check=True)
        with open(out, "rb") as f:
            return f.read()


def fixtures():
    """(name, bytes, Format code) of each format."""
    files = []
    zeig = b"Zeig's mir Colorbild" + struct.pack(">HHB", 17, 6, 8) + bytes(3)
    zeig += bytes(v for i in range(256) for v in (i, 255 - i, i // 2)) + pattern(32 * 6, 1)
    files.append(("picture.z08", zeig, "Zeig"))
    ibm = struct.pack(">HH", 12, 11) + b"".join(struct.pack(">H", (i * 517) & 0x7FFF) for i in range(132))
    files.append(("screen.ibm", ibm, "IPIC"))
    scr = bytearray(pattern(6912, 2))
    for i in range(6144, 6912):
        scr[i] &= 0x7F
    files.append(("loader.scr", bytes(scr), ".SCR"))
    aai = struct.pack("<II", 6, 4) + bytes(v for i in range(24) for v in (i * 10, 255 - i, i * 3, 255))
    files.append(("sprite.aai", aai, ".AII"))
    files.append(("scan.vtp", struct.pack(">H", 40) + pattern(40 * 12, 3), "VITR"))
    files.append(("card.vbm", b"\x42\x4D\xCB\x02" + struct.pack(">HH", 32, 8) + pattern(32, 4), "VBM "))
    buf = bytearray(3 * 512 * 400)
    buf[2 * 512 * 400:] = pattern(512 * 400, 5)
    files.append(("hsv.buf", bytes(buf), "BUF "))
    files.append(("slice.vox", pattern(262144, 6), "VOXE"))
    files.append(("title.d", pattern(8000, 7), ".D  "))
    files.append(("clip.art", struct.pack("<HHHH", 0, 20, 0, 5) + pattern(4 * 5, 8), "ART "))
    rix = b"RIX3" + struct.pack("<HHH", 8, 4, 0) + bytes(v & 63 for v in pattern(768, 9)) + pattern(32, 10)
    files.append(("paint.scx", rix, "RIX3"))
    shp = bytearray(pattern(5 * 577, 11))
    shp[0:3] = b"\x0b\x34\x58"
    files.append(("shapes.shp", bytes(shp), "SHPp"))
    rows = [bytes([2, 0xF0, 0x0F, 0, 2, 0xAA]), bytes([0, 4, 0xFF]), bytes([1, 0x00, 0, 3, 0x81])]
    msp = bytearray(b"LinS" + struct.pack("<HH", 32, 3) + bytes(24))
    msp[24:26] = struct.pack("<H", functools.reduce(operator.xor, struct.unpack("<12H", msp[:24])))
    msp += b"".join(struct.pack("<H", len(r)) for r in rows) + b"".join(rows)
    files.append(("brush.msp", bytes(msp), "MSPp"))
    pix = struct.pack(">HHHHH", 4, 3, 0, 0, 24) + bytes([4, 10, 20, 30, 1, 10, 20, 30, 3, 200, 100, 50, 4, 200, 100, 50])
    files.append(("render.pix", pix, "APIX"))
    packed = bytes([0x80, 0x80, 0xEE, 2, 0xFF, 0x0F, 0xEE, 0, 4, 0, 0x33])
    pc = struct.pack("<HHHHHBBBHH", 0x1234, 13, 4, 0, 0, 1, 255, 0, 0, 0) + struct.pack("<HHHB", 1, 5 + len(packed), 8, 0xEE) + packed
    files.append(("paint.pcp", pc, "PC P"))
    bayo = bytearray(b"BAYO" + bytes(4) + struct.pack("<I", 1) + bytes(32) + struct.pack("<I", 48))
    bayo += bytes(16) + struct.pack("<III", 2, 2, 4) + bytes(v for i in range(256) for v in (i, 255 - i, 128)) + bytes(16)
    for t in range(4):
        bayo += bytes([0, 0, 10 * t, 10 * t + 1]) + bytes([0, 0, 10 * t + 2, 10 * t + 3])
    files.append(("tiles.bay", bytes(bayo), "4dda"))
    koala = bytearray(pattern(10003, 12))
    koala[0:2] = b"\x00\x60"
    files.append(("picture.koa", bytes(koala), "64XX"))
    doodle = bytearray(pattern(9218, 13))
    doodle[0:2] = b"\x00\x5c"
    files.append(("ADDTREE", bytes(doodle), "64DD"))
    dnote = bytearray(64)
    dnote[0:4], dnote[8:12], dnote[22] = b"UEDY", b"HARD", 150
    dnote[24:32] = struct.pack("<II", 60, 40)
    for command, x, y in ((0xA1, 5, 5), (0xA1, 50, 30), (0xE0, 50, 30), (0xA3, 10, 35), (0xA5, 55, 2)):
        dnote += bytes([command, x, y, 0, 0, 0, 0, 0])
    files.append(("sketch.dnt", bytes(dnote), ".DNT"))
    files.append(("walk.DL", dl_animation([(200, 40, 40), (40, 200, 40), (40, 40, 200)]), "DLdl"))
    files.append(("screen.trs", pattern(19200, 14), "TR80"))
    cut = struct.pack("<HHH", 5, 2, 0) + struct.pack("<H", 6) + bytes([0x83, 1, 0x02, 2, 3, 0])
    cut += struct.pack("<H", 3) + bytes([0x85, 3, 0])
    files.append(("halo.CUT", cut, "Halo"))
    pal = bytearray(40)
    pal[12:14] = struct.pack("<H", 3)
    pal += b"".join(struct.pack("<HHH", *c) for c in ((0, 0, 0), (250, 10, 10), (10, 250, 10), (10, 10, 250)))
    files.append(("halo.PAL", bytes(pal), None))
    qdv = struct.pack(">HHB", 6, 3, 3) + bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255]) + bytes(i % 4 for i in range(18))
    files.append(("frame.qdv", qdv, "QDVf"))
    vff = bytearray(b" " * 300)
    vff[0:28] = b"ncaa\nsize 4 3;\nformat base;\n"
    files.append(("grey.vff", bytes(vff) + pattern(12, 15), "VFFf"))
    grp = bytearray(54)
    grp[0:6] = bytes([0x40, 0x0A, 16, 0, 3, 0])
    grp[50:54] = struct.pack("<I", 54)
    grp += bytes([0, 5, 0xF0, 0x0F, 0xFF, 0x00, 0xAA, 0x55, 6, 1, 0x3C, 0xC3, 2, 3, 1, 2, 3, 4])
    grp[18:22] = struct.pack("<I", len(grp))
    files.append(("plan.grp", bytes(grp), "GRPp"))
    files.append(("gel.lab", b"B&W256" + struct.pack(">HH", 20, 10) + pattern(200, 16), "ILaB"))
    mag = bytearray(b"MAKI02  PC98user comment\x1a")
    head = bytearray(32)
    head[8:12] = struct.pack("<HH", 15, 2)
    head[12:16], head[16:20], head[24:28] = struct.pack("<I", 80), struct.pack("<I", 81), struct.pack("<I", 84)
    mag += head + bytes(v for i in range(16) for v in (i * 16, i * 8, 255 - i * 16))
    mag += bytes([0b00110000]) + bytes([0x40, 0x12, 0x21]) + pattern(24, 17)
    files.append(("girl.mag", bytes(mag), "MAG!"))
    tim = struct.pack("<II", 0x10, 2) + struct.pack("<IHHHH", 12 + 2 * 8 * 2, 0, 0, 8, 2)
    tim += b"".join(struct.pack("<H", (i * 2341) & 0x7FFF) for i in range(16))
    files.append(("sprite.tim", tim, "TIM "))
    # Print-Technik grey: the other signature of the ImageLab reader.
    files.append(("scan.pt", struct.pack(">IHHH", 0x0F0F0001, 12, 5, 1) + pattern(60, 18), "ILaB"))
    # TIM with colour tables: 4 bits (16 colours) and 8 bits (256).
    for name, kind, colours, units, height in (("font.tim", 8, 16, 3, 4), ("face.tim", 9, 256, 5, 3)):
        clut = b"".join(struct.pack("<H", (i * 4099 + 7) & 0x7FFF) for i in range(colours))
        pixels = pattern(2 * units * height, 19 + kind)
        tim = struct.pack("<II", 0x10, kind) + struct.pack("<IIHH", 12 + len(clut), 0, colours, 1) + clut
        tim += struct.pack("<IHHHH", 12 + len(pixels), 0, 0, units, height) + pixels
        files.append((name, tim, "TIM "))
    # The other C64 memory layouts, by their load addresses and lengths.
    files.append(("city.hpc", c64_memory(16194, 20, b"\x00\x40"), "64XX"))
    files.append(("scene.c3c", c64_memory(17218, 21, b"\x00\x3c"), "64XX"))
    files.append(("paint.c3b", c64_memory(17474, 22, b"\x00\x3b"), "64XX"))
    files.append(("tall.c4l", c64_memory(33795, 23, b"\xff\x3b\x62"), "64XX"))
    packed = c64_pack(c64_memory(10003, 24, b"\x00\x60"))
    files.append(("packed.koa", packed, "64XX"))
    files.append(("AJJTREE", c64_pack(c64_memory(9218, 25, b"\x00\x5c")), "64JJ"))
    # 4D: three pictures as pages (the first opens).
    four_d = b""
    for rows in ([b"\xf0\x0f", b"\x0f\xf0", b"\xaa\x55"], [b"\xff\x00"] * 3, [b"\x81\x81"] * 3):
        picture = pict_v1(16, rows)
        four_d += b"\x06" + struct.pack(">I", len(picture)) + picture
    files.append(("scene.4d", four_d, "4dda"))
    # ArtRage 2: another block, then the preview block's PNG.
    preview = png_bytes(3, 2, bytes([250, 10, 10, 10, 250, 10, 10, 10, 250, 0, 0, 0, 128, 128, 128, 255, 255, 255]))
    ptg = b"Ambient Design Project file. \r\nArtRage 2".ljust(46, b"\0")
    ptg += struct.pack("<III", 0xFF003081, 4, 0) + b"\x55" * 4
    ptg += struct.pack("<III", 0xFF003B00, len(preview), 0) + preview
    files.append(("sketch.ptg", ptg, ".PTG"))
    files.append(("planet.imq", imq_file(), "IMQ "))
    return files


def write_all(folder):
    """Writes every fixture; the (name, code) of each picture file."""
    made = []
    for name, data, code in fixtures():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        if code:
            made.append((name, code))
    return made


if __name__ == "__main__":
    for name, code in write_all(sys.argv[1]):
        print("%s %s%s" % (name, code, " %d" % NAMED_ONLY[name] if name in NAMED_ONLY else ""))
