#!/usr/bin/env python3
"""Writes PSION MBM, Sketch and PIC files and PGPF tiled pictures of known pictures, built
from the formats' layouts without any of the program's code, with the picture each must
decode to (and RISC OS sprite areas, for the journeys).

    handheld_fixtures.py <folder>

Each fixture is <name> beside <name>.ppm (the picture, P6), and manifest.txt lists
"<name> <page>" for each (the bitmap an MBM file is read at).
"""
import os
import struct
import sys

W, H = 13, 7  # odd: rows carry padding


def indexed(depth, w=W, h=H):
    """Indices of a pattern whose top left pixel is the only one of the highest value."""
    top = (1 << depth) - 1
    v = [[(x * 3 + y * 5 + x * y) % top for x in range(w)] for y in range(h)]
    v[0][0] = top
    return v


def colour(w=W, h=H):
    p = [[((x * 19 + y * 7) & 255, (x * y * 11 + 40) & 255, (y * 37 + x) & 255) for x in range(w)] for y in range(h)]
    p[0][0] = (255, 0, 0)
    return p


def ppm(rows):
    out = bytearray(b'P6\n%d %d\n255\n' % (len(rows[0]), len(rows)))
    for r in rows:
        for c in r:
            out += bytes(c)
    return bytes(out)


def grey_level(v, depth):
    g = v * 255 // ((1 << depth) - 1)
    return (g, g, g)


def byte_runs(data):
    """MBM byte run-length: n < 128 repeats the next byte n + 1 times, n >= 128 copies the
    next 256 - n bytes."""
    out = bytearray()
    i = 0
    while i < len(data):
        r = 1
        while i + r < len(data) and r < 128 and data[i + r] == data[i]:
            r += 1
        if r >= 2:
            out += bytes([r - 1, data[i]])
            i += r
            continue
        j = i + 1
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j] == data[j + 1]):
            j += 1
        out += bytes([256 - (j - i)]) + data[i:j]
        i = j
    return bytes(out)


def aligned(bits, w):
    return (w * bits + 31) // 32 * 4


def pack_lsb_first(values, depth, row_length):
    row = bytearray(row_length)
    for x, v in enumerate(values):
        bit = x * depth
        row[bit // 8] |= v << (bit % 8)
    return bytes(row)


def section(w, h, depth, palette, compression, data, colour_flag=1):
    head = struct.pack('<10I', 40 + len(palette) * 3 + len(data), 40, w, h, 0, 0, depth, colour_flag,
                       len(palette), compression)
    return head + b''.join(bytes(c) for c in palette) + data


def mbm(sections, uid2=0x10000042, uid3=0):
    body = bytearray(struct.pack('<5I', 0x10000037, uid2, uid3, 0x47396439, 0))
    offsets = []
    for s in sections:
        offsets.append(len(body))
        body += s
    struct.pack_into('<I', body, 16, len(body))
    body += struct.pack('<I', len(sections)) + b''.join(struct.pack('<I', o) for o in offsets)
    return bytes(body)


def sprite_area(pictures):
    """A RISC OS sprite area of 32-bit new-style sprites (type 6, 90 dpi): the count, the
    first sprite's and the free space's offsets (from 4 bytes before the file), then each
    sprite's 44-byte header and its rows of (red, green, blue, 0)."""
    body = b''
    for number, rows in enumerate(pictures):
        width, height = len(rows[0]), len(rows)
        pixels = b''.join(bytes([r, g, b, 0]) for row in rows for (r, g, b) in row)
        mode = 6 << 27 | 90 << 14 | 90 << 1 | 1
        name = (b'sprite%d' % number).ljust(12, b'\0')
        body += struct.pack('<I', 44 + len(pixels)) + name
        body += struct.pack('<7I', width - 1, height - 1, 0, 31, 44, 44, mode) + pixels
    return struct.pack('<3I', len(pictures), 16, 12 + len(body) + 4) + body


def units(pixels_rows, multiple, unit):
    """Pixel run-length units over rows padded to a multiple of pixels (the last repeated)."""
    out = bytearray()
    for r in pixels_rows:
        r = list(r) + [r[-1]] * ((-len(r)) % multiple)
        i = 0
        while i < len(r):
            n = 1
            while i + n < len(r) and n < 16 and r[i + n] == r[i]:
                n += 1
            out += unit(r[i], n)
            i += n
    return bytes(out)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    manifest = []

    def put(name, data, picture, page=0):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        with open(os.path.join(folder, name + '.ppm'), 'wb') as f:
            f.write(ppm(picture))
        manifest.append('%s %d' % (name, page))

    sections = {}
    # Indexed greys without a palette (a black-first ramp), raw and byte-coded.
    for depth in (1, 2, 4, 8):
        v = indexed(depth)
        raw = b''.join(pack_lsb_first(r, depth, aligned(depth, W)) for r in v)
        picture = [[grey_level(i, depth) for i in r] for r in v]
        put('grey%d.mbm' % depth, mbm([section(W, H, depth, [], 0, raw, 0)]), picture)
        put('grey%d-rle.mbm' % depth, mbm([section(W, H, depth, [], 1, byte_runs(raw), 0)]), picture)
    # 8 bits with a palette of its own.
    v = indexed(8)
    palette = [((i * 7) & 255, (255 - i) & 255, (i * 13 + 5) & 255) for i in range(256)]
    raw = b''.join(pack_lsb_first(r, 8, aligned(8, W)) for r in v)
    sections['palette8'] = section(W, H, 8, palette, 1, byte_runs(raw))
    put('palette8.mbm', mbm([sections['palette8']]), [[palette[i] for i in r] for r in v])

    c = colour()
    # 24 bits: triples of red, green, blue at the start of rows of 4 bytes a pixel.
    raw24 = b''.join(bytes(sum((list(p) for p in r), [])).ljust(4 * W, b'\0') for r in c)
    put('rgb24.mbm', mbm([section(W, H, 24, [], 0, raw24)]), c)
    put('rgb24-rle.mbm', mbm([section(W, H, 24, [], 1, byte_runs(raw24))]), c)
    put('rgb24-units.mbm', mbm([section(W, H, 24, [], 4, units(c, 4, lambda p, n: bytes([n - 1, p[2], p[1], p[0]])))]), c)
    # 16 bits: little-endian 5-6-5, red on top.
    c565 = [[(p[0] & 0xF8, p[1] & 0xFC, p[2] & 0xF8) for p in r] for r in c]
    word = lambda p: (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3
    raw16 = b''.join(b''.join(struct.pack('<H', word(p)) for p in r) for r in c)
    put('rgb16.mbm', mbm([section(W, H, 16, [], 0, raw16)]), c565)
    put('rgb16-rle.mbm', mbm([section(W, H, 16, [], 1, byte_runs(raw16))]), c565)
    put('rgb16-units.mbm', mbm([section(W, H, 16, [], 3, units(c, 2, lambda p, n: struct.pack('<HB', word(p), n - 1)))]), c565)
    # 12 bits: 4-4-4, each nibble widened by 17.
    c444 = [[tuple((k >> 4) * 17 for k in p) for p in r] for r in c]
    put('rgb12-units.mbm',
        mbm([section(W, H, 12, [], 2, units(c, 2, lambda p, n: bytes([(p[1] >> 4) << 4 | p[2] >> 4, (n - 1) << 4 | p[0] >> 4])))]),
        c444)
    nibbles = [k >> 4 for r in c for p in r for k in p]
    nibbles += [0] * (len(nibbles) % 2)
    stream = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))
    put('rgb12-rle.mbm', mbm([section(W, H, 12, [], 1, byte_runs(stream))]), c444)
    raw12 = b''.join(b''.join(struct.pack('<H', (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4) for p in r) for r in c)
    put('rgb12.mbm', mbm([section(W, H, 12, [], 0, raw12)]), c444)

    # Three bitmaps of three sizes; the third is read at page 2.
    small = indexed(4, 5, 3)
    third = colour(9, 4)
    three = [section(5, 3, 4, [], 0, b''.join(pack_lsb_first(r, 4, aligned(4, 5)) for r in small), 0),
             sections['palette8'],
             section(9, 4, 24, [], 0, b''.join(bytes(sum((list(p) for p in r), [])).ljust(36, b'\0') for r in third))]
    put('three.mbm', mbm(three), third, 2)
    put('three-first.mbm', mbm(three), [[grey_level(i, 4) for i in r] for r in small], 0)
    # Another second UID: read only with the extension ".MBM" (any case).
    put('other.Mbm', mbm([sections['palette8']], uid2=0x10000099), [[palette[i] for i in r] for r in v])
    # A Sketch file: its UIDs and one section at 38.
    sketch = struct.pack('<4I', 0x10000037, 0x1000006D, 0x1000007D, 0x5508F99C) + bytes(22) + sections['palette8']
    put('drawing.sketch', sketch, [[palette[i] for i in r] for r in v])

    # PSION PIC: one plane, and a black plane with a grey one of the same size.
    def plane(bits, w, h):
        row = (w + 15) // 16 * 2
        return b''.join(pack_lsb_first(r, 1, row) for r in bits)

    pw, ph = 100, 20
    dark = [[1 if (x * 7 + y * 3) % 5 == 0 else 0 for x in range(pw)] for y in range(ph)]
    dark[0][0] = 1
    mid = [[1 if (x + y) % 3 == 0 else 0 for x in range(pw)] for y in range(ph)]
    mid[0][0] = 0
    p1 = plane(dark, pw, ph)
    p2 = plane(mid, pw, ph)
    head = lambda n: b'PIC\xdc00' + struct.pack('<H', n)
    ph_ = lambda size, at: struct.pack('<HHHHI', 0, pw, ph, size, at)
    put('one.pic', head(1) + ph_(len(p1), 0) + p1,
        [[(0, 0, 0) if d else (255, 255, 255) for d in r] for r in dark])
    put('two.pic', head(2) + ph_(len(p1), 0) + ph_(len(p2), len(p1)) + p1 + p2,
        [[(0, 0, 0) if d else (127, 127, 127) if m else (255, 255, 255) for d, m in zip(rd, rm)]
         for rd, rm in zip(dark, mid)])

    # PGPF: Palm resource databases ('IMVS') of square tiles.
    def resource_db(resources):
        head = bytearray(78)
        head[0:4] = b'pgpf'
        head[60:68] = b'IMVSIMVS'
        struct.pack_into('>H', head, 76, len(resources))
        listing = bytearray()
        body = bytearray()
        at = 78 + 10 * len(resources) + 2
        for rtype, rid, data in resources:
            listing += rtype + struct.pack('>hI', rid, at + len(body))
            body += data
        return bytes(head) + bytes(listing) + b'\0\0' + bytes(body)

    def pgpf_runs(units, size):
        """The tile code: a unit equal to the one before is followed by a count of copies."""
        out = bytearray()
        i = 0
        while i < len(units):
            u = units[i]
            out += struct.pack('>B' if size == 1 else '>H', u)
            if i + 1 < len(units) and units[i + 1] == u:
                n = 2
                while i + n < len(units) and units[i + n] == u and n < 257:
                    n += 1
                out += struct.pack('>B' if size == 1 else '>H', u) + bytes([n - 2])
                i += n
            else:
                i += 1
        return bytes(out)

    def pgpf(width, height, bits, tile, values, palette, coded, skip=(), pictures=1, comment=b''):
        """values: rows of pixel values (indices, or 5-6-5 words at 16 bits)."""
        across, down = -(-width // tile), -(-height // tile)
        resources = []
        for k in range(pictures):
            resources.append((b'iINF', 1100 + k, struct.pack('>9h', width, height, 0, bits, 0, tile, 0 if coded else 255,
                                                             500, 600 if palette else 0)))
        if palette:
            resources.append((b'iPLT', 600, struct.pack('>H', len(palette)) + b''.join(bytes((0,) + c) for c in palette)))
        resources.append((b'iFRI', 500, struct.pack('>Hhh', across * down, 0, 0) + struct.pack('>h', 3000)))
        for n in range(across * down):
            if n in skip:
                continue
            tx, ty = n % across, n // across
            rows = []
            for y in range(ty * tile, ty * tile + tile):
                row = [values[y][x] if y < height and x < width else 0 for x in range(tx * tile, tx * tile + tile)]
                rows.append(row)
            if bits == 16:
                units = [v for r in rows for v in r]
                data = b''.join(struct.pack('>H', v) for v in units)
                if coded:
                    data = pgpf_runs(units, 2)
            else:
                packed = b''.join(bytes(pack_msb_first(r, bits)) for r in rows)
                data = pgpf_runs(list(packed), 1) if coded and bits == 8 else packed
                if coded and bits != 8:
                    data = pgpf_runs([packed[i] << 8 | packed[i + 1] for i in range(0, len(packed), 2)], 2)
            resources.append((b'iTIL', 3000 + n, struct.pack('>H', len(data)) + data))
        if comment:
            resources.append((b'tSTR', 1000, comment + b'\0'))
        return resource_db(resources)

    def pack_msb_first(values, bits):
        row = bytearray((len(values) * bits + 7) // 8)
        for x, v in enumerate(values):
            bit = x * bits
            row[bit // 8] |= v << (8 - bits - bit % 8)
        return row

    pal = [((i * 5) & 255, (i * 11 + 3) & 255, (255 - i * 3) & 255) for i in range(256)]
    v8 = [[0 if (x // 7 + y // 5) % 3 == 0 else (x * y) % 200 + 1 for x in range(100)] for y in range(70)]
    v8[0][0] = 255
    put('tiles8.pgpf', pgpf(100, 70, 8, 64, v8, pal, True, comment=b'a comment'), [[pal[i] for i in r] for r in v8])
    put('tiles8-raw.pgpf', pgpf(100, 70, 8, 64, v8, pal, False), [[pal[i] for i in r] for r in v8])
    c16 = colour(100, 70)
    w16 = [[(p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3 for p in r] for r in c16]
    widen = lambda v: (v * 255 + 15) // 31  # the 15-bit colour of the picture shown
    rgb16 = [[tuple(widen(k) for k in ((w >> 11) & 31, (w >> 6) & 31, w & 31)) for w in r] for r in w16]
    put('tiles16.pgpf', pgpf(100, 70, 16, 32, w16, None, True), rgb16)
    put('tiles16-raw.pgpf', pgpf(100, 70, 16, 32, w16, None, False), rgb16)
    v4 = [[(x + 3 * y) % 16 for x in range(100)] for y in range(70)]
    grey4 = [((15 - i) * 17,) * 3 for i in range(16)]
    put('tiles4.pgpf', pgpf(100, 70, 4, 16, v4, grey4, True), [[grey4[i] for i in r] for r in v4])
    # The top right tile missing: white there (the palette's lightest entry).
    missing = [[(255, 255, 255) if x >= 64 and y < 64 else pal[v8[y][x]] for x in range(100)] for y in range(70)]
    pal_white = list(pal)
    pal_white[255] = (255, 255, 255)
    v8w = [list(r) for r in v8]
    v8w[0][0] = 1
    missing = [[(255, 255, 255) if x >= 64 and y < 64 else pal_white[v8w[y][x]] for x in range(100)] for y in range(70)]
    put('tiles8-missing.pgpf', pgpf(100, 70, 8, 64, v8w, pal_white, True, skip=(1,)), missing)
    put('three-pictures.pgpf', pgpf(100, 70, 8, 64, v8, pal, True, pictures=3), [[pal[i] for i in r] for r in v8], 2)

    with open(os.path.join(folder, 'manifest.txt'), 'w') as f:
        f.write('\n'.join(manifest) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
