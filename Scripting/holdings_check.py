"""Every road that writes a file from another, or a file over itself (ordalith-action's
recaster, bitfold and bordertrim, the command line's -convert, Quick Convert), on the files whose
plates, depth or pages an 8-bit RGB road would lose: 16-bit CMYK TIFF and PSD, a CMYK
BigTIFF, a BigTIFF whose later pages are 16-bit and CMYK, a CMYK JPEG, and (converted
only) a 16-bit RGB TIFF and BigTIFF.

Run as: dbus-run-session -- python3 holdings_check.py BIN_DIR
Each row either writes a file that keeps what its source held (tiffinfo and ImageMagick
judge the colour model, the depth, the pages and the plates themselves) or fails, with
its source byte for byte as it was and nothing new beside it.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import tifffile
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_support import NAME  # noqa: E402

BIN = sys.argv[1]
work, env = bus_support.private_home("od-holdings-")
check = bus_support.Checks()
W, H = 64, 48


def run(*args, timeout=300):
    return subprocess.run(list(args), env=env, cwd=work, capture_output=True, text=True, timeout=timeout)


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def plates_raw(path):
    """The first picture's CMYK samples at 8 bits, as ImageMagick reads them."""
    return subprocess.run(["convert", path + "[0]", "-depth", "8", "cmyk:-"], capture_output=True,
                          timeout=120).stdout


def pages(path):
    """(photometric, bits a sample) of every page, as tiffinfo reads them."""
    out = run("tiffinfo", path).stdout
    found = []
    for block in out.split("TIFF Directory")[1:]:
        photometric = bits = None
        for line in block.splitlines():
            line = line.strip()
            if line.startswith("Photometric Interpretation:"):
                photometric = line.split(":", 1)[1].strip()
            elif line.startswith("Bits/Sample:"):
                bits = int(line.split(":", 1)[1])
        found.append((photometric, bits))
    return found


def identify(path):
    """(colour space, depth) of the first picture, as ImageMagick reads it."""
    out = run("identify", "-format", "%[colorspace] %z\n", path + "[0]").stdout.split()
    return (out[0], int(out[1])) if len(out) >= 2 else (None, 0)


def mean_difference(a, b):
    if not a or len(a) != len(b):
        return 999.0
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


# ---- the files -------------------------------------------------------------------------

fixtures = os.path.join(work, "fixtures")
os.makedirs(fixtures)


def fixture(name):
    return os.path.join(fixtures, name)


def ramp(mode, size=(W, H)):
    im = Image.new(mode, size)
    bands = len(mode)
    im.putdata([tuple((x * 7 + y * 3 + 61 * c) % 256 for c in range(bands)) if bands > 1 else (x * 4) % 256
                for y in range(size[1]) for x in range(size[0])])
    return im


ramp("CMYK").save(fixture("cmyk8.tif"))
ramp("CMYK").save(fixture("cmyk.jpg"), quality=95)
ramp("RGB").save(fixture("rgb8.tif"))
# 16-bit CMYK samples of their own (no low byte equal to the high one), as raw words.
raw16 = bytearray()
for y in range(H):
    for x in range(W):
        for c in range(4):
            v = (x * 997 + y * 641 + c * 12007) % 65536
            raw16 += bytes((v >> 8, v & 0xFF))
with open(fixture("cmyk16.raw"), "wb") as f:
    f.write(raw16)
subprocess.run(["convert", "-size", "%dx%d" % (W, H), "-depth", "16", "cmyk:" + fixture("cmyk16.raw"),
                fixture("cmyk16.tif")], check=True)
subprocess.run(["convert", fixture("cmyk16.tif"), fixture("cmyk16.psd")], check=True)
subprocess.run(["convert", "-size", "%dx%d" % (W, H), "gradient:green-yellow", "-depth", "16", fixture("rgb16.tif")],
               check=True)
subprocess.run(["tiffcp", "-8", fixture("cmyk8.tif"), fixture("cmyk8_big.tif")], check=True)
# Read as 8 bits here: every road that writes it as a TIFF has 8 bits to write, so only
# the conversion's own rule keeps its 16 bits.
subprocess.run(["tiffcp", "-8", fixture("rgb16.tif"), fixture("rgb16_big.tif")], check=True)
subprocess.run(["tiffcp", "-8", fixture("rgb8.tif"), fixture("rgb16.tif"), fixture("cmyk8.tif"),
                fixture("multi_big.tif")], check=True)

# 16-bit files of the kinds whose writers here write 8 bits a sample (or whose readers
# give 8): written over themselves, each keeps its 16 bits or is refused, untouched.
DEPTH_KINDS = ["g16.pgm", "c16.ppm", "c16.jp2", "c16.sgi", "c16.pam"]
for name in DEPTH_KINDS:
    subprocess.run(["convert", "-size", "%dx%d" % (W, H), "gradient:" if name.startswith("g") else "gradient:red-blue",
                    "-depth", "16", fixture(name)], check=True)
subprocess.run(["convert", "-size", "%dx%d" % (W, H), "gradient:", "-depth", "16", fixture("g16.png")], check=True)

# Signed 16-bit grey samples (SampleFormat 2), negative ones among them.
tifffile.imwrite(fixture("s16.tif"), ((np.mgrid[0:H, 0:W][1] * 1000) - 30000).astype(np.int16),
                 photometric="minisblack")

# A 16-bit RGB BigTIFF whose colours are premultiplied by an associated alpha.
yy, xx = np.mgrid[0:H, 0:W]
alpha16 = (xx * 65535 // (W - 1)).astype(np.uint32)
colours16 = np.dstack([yy * 65535 // (H - 1), (xx + yy) * 65535 // (W + H - 2), np.full((H, W), 40000)])
tifffile.imwrite(fixture("a16big.tif"), np.dstack([colours16 * alpha16[..., None] // 65535, alpha16]).astype(np.uint16),
                 photometric="rgb", extrasamples=[1], bigtiff=True)

# Three pages (16-bit RGB, 8-bit RGB, 16-bit grey), cut inside the third page's data (every
# directory whole), and cut before the third page's directory.
pages3 = [np.dstack([yy * 900, xx * 700, (xx + yy) * 300]).astype(np.uint16),
          np.dstack([yy * 3, xx * 2, (xx + yy)]).astype(np.uint8), (xx * yy * 20).astype(np.uint16)]
with tifffile.TiffWriter(fixture("pages3.tif")) as writer:
    for page in pages3:
        writer.write(page, photometric="rgb" if page.ndim == 3 else "minisblack")
with tifffile.TiffFile(fixture("pages3.tif")) as tif:
    last = tif.pages[2]
    data_at, directories = last.dataoffsets[0], [p.offset for p in tif.pages]
assert max(directories) < data_at, directories
with open(fixture("pages3.tif"), "rb") as f:
    whole = f.read()
with open(fixture("cut_later.tif"), "wb") as f:
    f.write(whole[:data_at + last.databytecounts[0] // 2])
with open(fixture("cut_directory.tif"), "wb") as f:
    f.write(whole[:directories[2] + 4])

# Palette and grey PNGs whose transparency is a tRNS colour (a quarter of the palette's
# pixels, every 64th of the grey's).
palette = Image.new("P", (W, H))
palette.putpalette([(i * 37) % 256 for i in range(48)])
palette.putdata([(x // 4) % 16 for y in range(H) for x in range(W)])
palette.save(fixture("pal_trns.png"), transparency=3)
grey = Image.new("L", (W, H))
grey.putdata([(x * 4) % 256 for y in range(H) for x in range(W)])
grey.save(fixture("grey_trns.png"), transparency=128)



def keyed_grey_png(path, depth):
    """A grey PNG of depth bits a sample whose tRNS key is one of its levels, written byte
    by byte (no library writes 2-bit or 16-bit keyed grey): a quarter of it is that level."""
    top = (1 << depth) - 1
    levels = [[(x // 8) % 4 * top // 3 for x in range(W)] for y in range(H)]
    rows = b""
    for line in levels:
        bits = "".join(format(v, "0%db" % depth) for v in line)
        bits += "0" * (-len(bits) % 8)
        rows += b"\0" + int(bits, 2).to_bytes(len(bits) // 8, "big")

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, 0, 0, 0, 0)) +
                chunk(b"tRNS", struct.pack(">H", top // 3)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


keyed_grey_png(fixture("grey2_trns.png"), 2)
keyed_grey_png(fixture("grey16_trns.png"), 16)
# A 16-bit RGBA picture whose left quarter is wholly transparent.
subprocess.run(["convert", "-size", "%dx%d" % (W, H), "gradient:red-blue", "-depth", "16", "(", "-size",
                "%dx%d" % (W, H), "xc:white", "-fill", "black", "-draw", "rectangle 0,0 %d,%d" % (W // 4 - 1, H - 1),
                ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "PNG64:" + fixture("rgba16.png")],
               check=True)


def transparent_pixels(path):
    """The pixels wholly transparent, as Pillow reads the file (opj_dump's components for a
    JPEG 2000 one, which Pillow may not read: none without a fourth or second one)."""
    if path.endswith(".jp2"):
        out = subprocess.run(["opj_dump", "-i", path], capture_output=True, text=True, timeout=120).stdout
        if "numcomps=4" not in out and "numcomps=2" not in out:
            return 0
        decoded = path + ".png"
        subprocess.run(["opj_decompress", "-i", path, "-o", decoded], capture_output=True, timeout=120)
        path = decoded
    try:
        im = Image.open(path)
        im.load()
    except Exception as e:  # noqa: BLE001
        return "unreadable: %s" % e
    im = im.convert("RGBA")
    return sum(1 for a in im.getchannel("A").getdata() if a == 0)


def magick_transparent(path):
    """The pixels wholly transparent as ImageMagick reads the file (Pillow leaves the key of
    a grey PNG other than 8 bits unapplied)."""
    alpha = subprocess.run(["convert", path, "-alpha", "extract", "-depth", "8", "gray:-"], capture_output=True,
                           check=True).stdout
    return alpha.count(0)


KEYED = ("pal_trns.png", "grey_trns.png", "grey2_trns.png", "grey16_trns.png", "rgba16.png")
TRANSPARENT = {name: transparent_pixels(fixture(name)) for name in KEYED[:2] + KEYED[4:]}
TRANSPARENT.update({name: magick_transparent(fixture(name)) for name in KEYED[2:4]})
check(TRANSPARENT["grey2_trns.png"] == TRANSPARENT["grey16_trns.png"] == TRANSPARENT["rgba16.png"] == W * H // 4,
      "the keyed fixtures' transparent pixels: %r" % TRANSPARENT)

KINDS = ["cmyk16.tif", "cmyk16.psd", "cmyk8_big.tif", "multi_big.tif", "cmyk.jpg"]
# Converted only: written in place, a depth the action asks of it is the user's.
CONVERTED = ["rgb16.tif", "rgb16_big.tif"]
sources = {k: (pages(fixture(k)) if k.endswith(".tif") else None, identify(fixture(k)), plates_raw(fixture(k)))
           for k in KINDS + CONVERTED}
check(sources["cmyk16.tif"][0] == [("separated", 16)] and sources["multi_big.tif"][0] ==
      [("RGB color", 8), ("RGB color", 16), ("separated", 8)], "the fixtures: %r" % sources)


# ---- the roads -------------------------------------------------------------------------

serial = [0]


def case(kind):
    serial[0] += 1
    folder = os.path.join(work, "case%d" % serial[0])
    os.makedirs(folder)
    path = os.path.join(folder, kind)
    shutil.copyfile(fixture(kind), path)
    return path


def kept(kind, written, whole):
    """Why the written file does not keep what the source held, or None. whole: the picture
    is not cut or changed, so its plates are compared too."""
    held_pages, (space, depth), plates = sources[kind]
    ext = os.path.splitext(written)[1].lower()
    got_space, got_depth = identify(written)
    if space != "CMYK":
        # A file whose first page is RGB: its later pages are judged, in a TIFF.
        whole = False
    elif got_space != "CMYK":
        return "written as %s" % got_space
    if ext in (".tif", ".tiff", ".psd") and got_depth < depth:
        return "%s written with %d bits (held %d)" % ("plates" if space == "CMYK" else "samples", got_depth, depth)
    if ext in (".tif", ".tiff") and held_pages and len(held_pages) > 1:
        got = pages(written)
        if got[1:] != held_pages[1:]:
            return "later pages %r (held %r)" % (got[1:], held_pages[1:])
    if whole:
        tolerance = 8.0 if ext in (".jpg", ".jpeg") or kind.endswith(".jpg") else 1.0
        difference = mean_difference(plates_raw(written), plates)
        if difference > tolerance:
            return "plates not the file's (mean difference %.1f)" % difference
    return None


def judge(road, kind, result, path, before_sha, before_names, whole, in_place):
    folder = os.path.dirname(path)
    new = sorted(set(os.listdir(folder)) - before_names)
    what = "%s on %s: rc %d, new %r, %r" % (road, kind, result.returncode, new, (result.stdout + result.stderr)[-300:])
    if result.returncode != 0:
        check(sha(path) == before_sha and not new, what + ": refused, but the source changed or a file was left")
        return
    if in_place:
        if sha(path) == before_sha:
            # Nothing was written: the action says so rather than printing nothing.
            check("left as it was" in result.stderr, what + ": nothing written, and not said")
            return
        why = kept(kind, path, whole)
    else:
        check(sha(path) == before_sha, what + ": the source changed")
        if not new:
            check(False, what + ": success, but nothing was written")
            return
        why = kept(kind, os.path.join(folder, new[0]), whole)
    check(why is None, what + ": " + str(why))


app = bus_support.start_program(BIN, env, work)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    listed = run(os.path.join(BIN, "ordalith-action"), "recaster", "--list").stdout.splitlines()

    def format_of(word):
        return next(line.split("\t")[0] for line in listed if word in line.split("\t")[1])

    # (road, arguments, in place, the picture written whole)
    roads = [
        ("recaster TIFF", ["recaster", "--format", format_of("TIFF")], False, True),
        ("recaster JPEG", ["recaster", "--format", format_of("JPEG")], False, True),
        ("recaster Photoshop", ["recaster", "--format", format_of("Photoshop")], False, True),
        ("bordertrim", ["bordertrim", "--left", "5"], True, False),
        # 8 bits a pixel is grey: a CMYK file turned grey in place loses its plates.
        ("bitfold 8", ["bitfold", "--depth", "8"], True, True),
        ("bitfold 32", ["bitfold", "--depth", "32"], True, True),
    ]
    # A TIFF of signed samples rewritten in place keeps them signed, or is refused as it was.
    for road, args in (("tonetune", ["tonetune", "--contrast", "120"]), ("lumacurve", ["lumacurve", "--gamma", "1.5"]),
                       ("bordertrim", ["bordertrim", "--left", "5"])):
        path = case("s16.tif")
        before = sha(path), set(os.listdir(os.path.dirname(path)))
        r = run(os.path.join(BIN, "ordalith-action"), *args, path)
        new = sorted(set(os.listdir(os.path.dirname(path))) - before[1])
        what = "%s on s16.tif: rc %d, new %r, %r" % (road, r.returncode, new, (r.stdout + r.stderr)[-300:])
        if r.returncode != 0 or sha(path) == before[0]:
            check(sha(path) == before[0] and not new, what + ": refused, but the source changed or a file was left")
        else:
            check(tifffile.imread(path).dtype == np.int16,
                  what + ": its signed samples written as %s" % tifffile.imread(path).dtype)
    for kind in KINDS + CONVERTED:
        for road, args, in_place, whole in roads:
            if in_place and kind in CONVERTED:
                continue
            path = case(kind)
            before = sha(path), set(os.listdir(os.path.dirname(path)))
            r = run(os.path.join(BIN, "ordalith-action"), *args, path)
            judge(road, kind, r, path, before[0], before[1], whole, in_place)
        for ext in ("tif", "jpg"):
            path = case(kind)
            before = sha(path), set(os.listdir(os.path.dirname(path)))
            r = run(os.path.join(BIN, "ordalith"), "-convert", path, "-to",
                    os.path.join(os.path.dirname(path), "converted." + ext))
            judge("-convert to ." + ext, kind, r, path, before[0], before[1], True, False)

    # In place: the depth of a 16-bit file is kept or the change refused, the file as it was.
    depth_roads = [("tonetune", ["tonetune", "--contrast", "120"]), ("lumacurve", ["lumacurve", "--gamma", "1.5"]),
                   ("bordertrim", ["bordertrim", "--left", "5"])]
    for kind in DEPTH_KINDS:
        for road, args in depth_roads:
            path = case(kind)
            before = sha(path), set(os.listdir(os.path.dirname(path)))
            r = run(os.path.join(BIN, "ordalith-action"), *args, path)
            new = sorted(set(os.listdir(os.path.dirname(path))) - before[1])
            what = "%s on %s: rc %d, new %r, %r" % (road, kind, r.returncode, new, (r.stdout + r.stderr)[-300:])
            if r.returncode != 0:
                check(sha(path) == before[0] and not new, what + ": refused, but the source changed or a file was left")
            else:
                check(identify(path)[1] == 16, what + ": written with %d bits" % identify(path)[1])
    # Converted to PNG, a 16-bit SGI or PAM is read and written with its 16 bits.
    for kind in ("c16.sgi", "c16.pam"):
        path = case(kind)
        out = os.path.join(os.path.dirname(path), "converted.png")
        r = run(os.path.join(BIN, "ordalith"), "-convert", path, "-to", out)
        check(r.returncode == 0 and identify(out)[1] == 16,
              "-convert %s to .png: rc %d, depth %r" % (kind, r.returncode, identify(out) if os.path.exists(out) else None))
    # A 16-bit picture converted to a format that holds 16 bits but is written with 8 here.
    for word in ("PGM", "PPM"):
        path = case("g16.png")
        before = sha(path), set(os.listdir(os.path.dirname(path)))
        r = run(os.path.join(BIN, "ordalith-action"), "recaster", "--format", format_of(word), path)
        new = sorted(set(os.listdir(os.path.dirname(path))) - before[1])
        what = "recaster %s on g16.png: rc %d, new %r" % (word, r.returncode, new)
        check(r.returncode != 0 and not new and sha(path) == before[0] or
              (r.returncode == 0 and new and identify(os.path.join(os.path.dirname(path), new[0]))[1] == 16), what)
    # A 16-bit BigTIFF of colours premultiplied by an associated alpha: read at its 16 bits,
    # a change to 64 bits a pixel finds nothing to change or writes the file's own samples
    # (not 8-bit values times 257), and FITS, written with 8, is refused.
    for road, args in (("bitfold 64", ["bitfold", "--depth", "64"]), ("recaster FITS", ["recaster", "--format", "76"])):
        path = case("a16big.tif")
        before = sha(path), set(os.listdir(os.path.dirname(path)))
        r = run(os.path.join(BIN, "ordalith-action"), *args, path)
        new = sorted(set(os.listdir(os.path.dirname(path))) - before[1])
        what = "%s on a16big.tif: rc %d, new %r, %r" % (road, r.returncode, new, (r.stdout + r.stderr)[-300:])
        check(sha(path) == before[0], what + ": the source changed")
        if r.returncode != 0:
            check(not new, what + ": refused, but a file was left")
            continue
        check(road.startswith("bitfold") and len(new) == 1, what + ": written")
        if len(new) == 1 and road.startswith("bitfold"):
            samples = tifffile.imread(os.path.join(os.path.dirname(path), new[0]))
            check(samples.dtype == np.uint16 and (samples % 257 != 0).mean() > 0.5,
                  what + ": %s samples, %.2f of them 8-bit values" % (samples.dtype, (samples % 257 == 0).mean()))

    # A 3-page TIFF cut inside its third page's data, and one cut before its last page's
    # directory: rewritten in place or converted, the run fails and the source stays.
    for name in ("cut_later.tif", "cut_directory.tif"):
        for road, args in (("tonetune", ["ordalith-action", "tonetune", "--contrast", "120"]),
                           ("bordertrim", ["ordalith-action", "bordertrim", "--left", "5"]),
                           ("recaster TIFF", ["ordalith-action", "recaster", "--format", format_of("TIFF")]),
                           ("-convert to .tif", ["ordalith", "-convert"]), ("-convert to .png", ["ordalith", "-convert"])):
            path = case(name)
            before = sha(path), set(os.listdir(os.path.dirname(path)))
            extra = ["-to", os.path.join(os.path.dirname(path), "converted" + road[-4:])] if road.startswith("-") else []
            r = run(os.path.join(BIN, args[0]), *args[1:], path, *extra)
            new = sorted(set(os.listdir(os.path.dirname(path))) - before[1])
            what = "%s on %s: rc %d, new %r, %r" % (road, name, r.returncode, new, (r.stdout + r.stderr)[-300:])
            check(r.returncode != 0 and sha(path) == before[0] and not new, what + ": a cut page carried as whole")

    # A PNG whose transparency is a tRNS colour, converted to a format that keeps an
    # alpha channel but no transparent colour: its transparent pixels stay transparent.
    for name in KEYED:
        for word in ("JPEG 2000", "Photoshop", "TGA", "WebP"):
            path = case(name)
            before = sha(path), set(os.listdir(os.path.dirname(path)))
            r = run(os.path.join(BIN, "ordalith-action"), "recaster", "--format", format_of(word), path)
            new = sorted(set(os.listdir(os.path.dirname(path))) - before[1])
            what = "recaster %s on %s: rc %d, new %r, %r" % (word, name, r.returncode, new, (r.stdout + r.stderr)[-300:])
            if r.returncode != 0:
                check(sha(path) == before[0] and not new, what + ": refused, but the source changed or a file was left")
                continue
            check(len(new) == 1, what + ": not one file written")
            if len(new) == 1:
                got = transparent_pixels(os.path.join(os.path.dirname(path), new[0]))
                check(got == TRANSPARENT[name], what + ": %r transparent pixels (held %d)" % (got, TRANSPARENT[name]))
finally:
    bus_support.end_program(app)


def quick_convert(format_switch, label, extension):
    """Quick Convert of every kind with the destination format the program starts with:
    the file written into its folder keeps what the source held (in JPEG 2000, the depth
    of its samples too), or none is written and the run fails."""
    switches = bus_support.FIRST_START_NOTES_OFF + (["-ODConvertAndModifyDestinationFormat", format_switch]
                                                    if format_switch else [])
    program = bus_support.start_program(BIN, env, work, switches)
    try:
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
        for kind in KINDS + CONVERTED + ["c16.sgi", "g16.png"]:
            path = case(kind)
            before = sha(path)
            out = os.path.join(os.path.dirname(path), "out")
            os.makedirs(out)
            r = run(os.path.join(BIN, "ordalith-action"), "quick-convert", "--in-folder", out, path)
            written = [os.path.join(d, f) for d, _, files in os.walk(out) for f in files]
            what = "quick-convert %s on %s: rc %d, written %r, %r" % (label, kind, r.returncode, written,
                                                                      (r.stdout + r.stderr)[-300:])
            check(sha(path) == before, what + ": the source changed")
            if r.returncode != 0:
                check(not written, what + ": refused, but a file was left")
                continue
            one = len(written) == 1 and written[0].endswith(extension)
            check(one, what + ": not one file written")
            if not one:
                continue
            # JPEG 2000 holds no CMYK here: its file is judged by the depth alone.
            why = kept(kind, written[0], True) if kind in sources and extension != ".jp2" else None
            held_depth = identify(fixture(kind))[1]
            if why is None and extension == ".jp2" and identify(written[0])[1] < held_depth:
                why = "written with %d bits (held %d)" % (identify(written[0])[1], held_depth)
            if why is None and kind in sources and sources[kind][0] and len(sources[kind][0]) > 1:
                why = "one file for %d pages" % len(sources[kind][0])
            check(why is None, what + ": " + str(why))
    finally:
        bus_support.end_program(program)


# (the destination format's number, or the default JPEG; its label; the extension written)
for format_switch, label, extension in [(None, "JPEG", ".jpg"), ("69", "JPEG 2000", ".jp2")]:
    quick_convert(format_switch, label, extension)

bus_support.finish(check, work)
