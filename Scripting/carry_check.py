"""What a conversion on the command line carries, and what it refuses: each row makes a
small file with another program (ImageMagick, Pillow, ExifTool, libtiff's tools, dcmtk) or
with bytes laid out by hand, converts it with `ordalith -convert` as a user does, and an
independent program judges the written file. A row that finds something lost says what;
a file taken as whole that is not, or a conversion that does not end within its bound,
fails the row naming it.

Run as: dbus-run-session -- python3 carry_check.py BIN_DIR
"""
import json
import os
import struct
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402

BIN, work, env, files, check = bus_support.check_run("od-carry-")
ORDALITH = os.path.join(BIN, "ordalith")
# A conversion of a file this small ends in well under a second; one still running after
# this is stuck, and the row says so.
SECONDS = 15


def path(name):
    return os.path.join(files, name)


def run(*args):
    subprocess.run(list(args), check=True, capture_output=True)


def tags(file, *names):
    out = subprocess.run(["exiftool", "-m", "-j", "-a", "-G1"] + list(names) + [file], capture_output=True, text=True)
    return json.loads(out.stdout)[0] if out.stdout.strip() else {}


def before_trailer(gif, extension):
    """The GIF's bytes with the extension put after its image, before the trailer."""
    with open(gif, "rb") as f:
        b = f.read()
    assert b[-1:] == b";", gif
    with open(gif, "wb") as f:
        f.write(b[:-1] + extension + b";")


def gif_after_image(name):
    """A two-colour GIF (ImageMagick) whose comment and XMP come after its image."""
    name += ".gif"
    run("convert", "-size", "16x8", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 7,7", "-colors", "2",
        path(name))
    packet = b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" \
             b"<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>" \
             b"<rdf:li xml:lang='x-default'>Late title</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>" \
             b"</x:xmpmeta>"
    xmp = b"\x21\xff\x0bXMP DataXMP" + packet + b"\x01" + bytes(range(255, -1, -1)) + b"\x00"
    before_trailer(path(name), b"\x21\xfe\x0cAfterComment\x00" + xmp)
    got = tags(path(name), "-Comment", "-XMP:Title")
    assert got.get("File:Comment") == "AfterComment" and got.get("XMP-dc:Title") == "Late title", got
    return path(name)


def cut_strip(tiff, drop):
    """The TIFF's one strip (little-endian, as tiffcp and Pillow write) told drop bytes
    shorter: its Deflate stream loses its end and its Adler-32."""
    with open(tiff, "r+b") as f:
        b = bytearray(f.read())
        assert b[:4] == b"II*\0", "a big-endian TIFF"
        ifd = struct.unpack_from("<I", b, 4)[0]
        for i in range(struct.unpack_from("<H", b, ifd)[0]):
            at = ifd + 2 + 12 * i
            tag, kind, count = struct.unpack_from("<HHI", b, at)
            if tag == 279 and count == 1:
                fmt = "<H" if kind == 3 else "<I"
                struct.pack_into(fmt, b, at + 8, struct.unpack_from(fmt, b, at + 8)[0] - drop)
                break
        else:
            raise AssertionError("no StripByteCounts of one strip")
        f.seek(0)
        f.write(b)
    return tiff


def deflate_tiff_cut_after_rows(name):
    """A Deflate TIFF of one strip (tiffcp) whose strip stops after its rows, before the
    stream's end and its Adler-32: zlib gives every row, and the file is damaged."""
    run("convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", "-compress", "none", path(name + ".raw.tif"))
    run("tiffcp", "-c", "zip", "-r", "48", path(name + ".raw.tif"), path(name + ".tif"))
    os.remove(path(name + ".raw.tif"))
    return cut_strip(path(name + ".tif"), 4)


def float_deflate_tiff_cut(name):
    """A one-channel 32-bit floating-point Deflate TIFF (Pillow), its strip cut the same way."""
    im = Image.new("F", (32, 24))
    im.putdata([i / 768.0 for i in range(768)])
    im.save(path(name + ".tif"), compression="tiff_adobe_deflate")
    return cut_strip(path(name + ".tif"), 4)


KEYWORDS = ["keyword-number-%04d-of-the-long-list" % i for i in range(2500)]


def iptc_over_two_segments(name):
    """A JPEG whose IPTC (2,500 keywords, ExifTool) is more than one APP13 segment holds."""
    run("convert", "-size", "32x24", "xc:rgb(200,60,30)", path(name + ".jpg"))
    with open(path(name + ".args"), "w") as f:
        f.write("\n".join("-IPTC:Keywords=" + k for k in KEYWORDS) + "\n")
    run("exiftool", "-q", "-overwrite_original", "-@", path(name + ".args"), path(name + ".jpg"))
    with open(path(name + ".jpg"), "rb") as f:
        b = f.read()
    at, segments = 2, 0
    while b[at] == 0xFF and b[at + 1] != 0xDA:
        segments += b[at + 1] == 0xED
        at += 2 + (b[at + 2] << 8 | b[at + 3])
    assert segments == 2, "ExifTool wrote %d APP13 segments" % segments
    return path(name + ".jpg")


def psd_with_resources(name):
    """A PSD (ImageMagick) with an IPTC caption, a URL resource and a small EXIF (ExifTool)."""
    run("convert", "-size", "32x24", "xc:rgb(20,160,30)", path(name + ".psd"))
    run("exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=PsdCap", "-Photoshop:URL=http://x.y",
        "-EXIF:Artist=Ann", "-Photoshop:CopyrightFlag=True", "-Photoshop:GlobalAngle=45", path(name + ".psd"))
    return path(name + ".psd")


def webp_with_exif(name):
    """A lossless WebP whose EXIF chunk (Pillow) starts with its "Exif" heading."""
    exif = Image.Exif()
    exif[0x013B] = "Ann"
    block = exif.tobytes()
    assert block.startswith(b"Exif\0\0"), block[:8]
    Image.new("RGB", (32, 24), (10, 200, 30)).save(path(name + ".webp"), exif=block, lossless=True)
    # Pillow drops the heading from the chunk it writes: put it back, as other writers keep it.
    with open(path(name + ".webp"), "rb") as f:
        data = f.read()
    chunks, at = [], 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"EXIF" and not body.startswith(b"Exif\0\0"):
            body = b"Exif\0\0" + body
        chunks.append(tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b""))
        at += 8 + size + (size % 2)
    assert any(c.startswith(b"EXIF") for c in chunks), "no EXIF chunk"
    rest = b"WEBP" + b"".join(chunks)
    with open(path(name + ".webp"), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(rest)) + rest)
    return path(name + ".webp")


def jp2_with_exif(name):
    """A JPEG 2000 file (ImageMagick) given an EXIF box by ExifTool."""
    run("convert", "-size", "32x24", "xc:rgb(20,60,230)", path(name + ".jp2"))
    run("exiftool", "-q", "-overwrite_original", "-EXIF:Artist=Ann", path(name + ".jp2"))
    return path(name + ".jp2")


def dicom(name, *changes, decompressed=False):
    """A grey JPEG (ImageMagick) wrapped as a DICOM by dcmtk's img2dcm (decompressed by
    dcmdjpeg when asked), its header then changed by dcmodify."""
    run("convert", "-size", "32x24", "gradient:", "-colorspace", "Gray", path(name + ".jpg"))
    run("img2dcm", path(name + ".jpg"), path(name + ".dcm"))
    if decompressed:
        run("dcmdjpeg", path(name + ".dcm"), path(name + ".raw.dcm"))
        os.replace(path(name + ".raw.dcm"), path(name + ".dcm"))
    if changes:
        run("dcmodify", "-nb", *changes, path(name + ".dcm"))
    return path(name + ".dcm")


def g3_two_dimensional_tiles(name):
    """A bilevel picture (ImageMagick) in 16 × 16 tiles of 2-D Group 3 (tiffcp)."""
    run("convert", "-size", "64x64", "pattern:checkerboard", "-fill", "black", "-draw", "circle 32,32 10,10",
        "-type", "bilevel", "-depth", "1", "-compress", "none", path(name + ".raw.tif"))
    run("tiffcp", "-c", "g3:2d:fill", "-t", "-w", "16", "-l", "16", path(name + ".raw.tif"), path(name + ".tif"))
    os.remove(path(name + ".raw.tif"))
    return path(name + ".tif")


def convert(source, out, words):
    """(exit status, standard error) of the command line (words, the source for SOURCE,
    then -to out); None when it did not end within its bound."""
    try:
        done = subprocess.run([ORDALITH] + [source if w == SOURCE else w for w in words] + ["-to", out], env=env, cwd=work, capture_output=True,
                              text=True, timeout=SECONDS)
    except subprocess.TimeoutExpired:
        return None, ""
    return done.returncode, done.stderr


def carried(out, wanted):
    """What of wanted (ExifTool group:tag: value) the written file lost, as words."""
    if not os.path.exists(out):
        return "wrote no file"
    got = tags(out, *("-" + t.split(":", 1)[1] for t in wanted))
    lost = ["%s %r (found %r)" % (t, v, got.get(t)) for t, v in wanted.items() if got.get(t) != v]
    return "lost " + ", ".join(lost) if lost else None


def keywords(tag):
    def judge(out, status):
        if not os.path.exists(out):
            return "wrote no file"
        got = tags(out, "-" + tag).get(tag, [])
        got = got if isinstance(got, list) else [got]
        return None if got == KEYWORDS else "kept %d of the %d keywords in %s" % (len(got), len(KEYWORDS), tag)
    return judge


def same_pixels(source):
    """The judge of a written file against what Pillow (libtiff) reads of the source."""
    def judge(out, status):
        if not os.path.exists(out):
            return "wrote no file"
        with Image.open(source) as a, Image.open(out) as b:
            if a.size != b.size:
                return "is %r, not %r" % (b.size, a.size)
            wrong = sum(1 for p, q in zip(a.convert("L").getdata(), b.convert("L").getdata()) if p != q)
        return "%d of its %d pixels differ from libtiff's" % (wrong, a.size[0] * a.size[1]) if wrong else None
    return judge


def refused(out, status):
    if status == 0:
        return "answered success for a damaged file%s" % (" and wrote it" if os.path.exists(out) else "")
    return "left a file behind" if os.path.exists(out) else None


# (what, the source's maker, the written file's extension and the switches that ask for
# it, the judge of (written file, exit status): None when right, else what went wrong;
# no judge: the pixels must be libtiff's).
SOURCE = object()
TIF = (".tif", ["-convert", SOURCE, "-format", "TIF"])
PNG = (".png", ["-convert", SOURCE])
ARTIST = {"IFD0:Artist": "Ann"}
ROWS = [
    ("a GIF's comment and XMP after its image into a PNG", gif_after_image, PNG,
     lambda out, status: carried(out, {"PNG:Comment": "AfterComment", "XMP-dc:Title": "Late title"})),
    ("a GIF's XMP after its image into a TIFF", gif_after_image, TIF,
     lambda out, status: carried(out, {"XMP-dc:Title": "Late title"})),
    ("a JPEG's IPTC over two APP13 segments into a TIFF", iptc_over_two_segments, TIF, keywords("IPTC:Keywords")),
    ("-export_metadata of a JPEG's IPTC over two APP13 segments", iptc_over_two_segments,
     (".xmp", ["-export_metadata", SOURCE]), keywords("XMP-dc:Subject")),
    ("a PSD's IPTC, resources and EXIF into a TIFF", psd_with_resources, TIF,
     lambda out, status: carried(out, {"IPTC:Caption-Abstract": "PsdCap", "Photoshop:URL": "http://x.y",
                                       "Photoshop:CopyrightFlag": True, "Photoshop:GlobalAngle": 45, **ARTIST})),
    ("a WebP's EXIF into a TIFF", webp_with_exif, TIF, lambda out, status: carried(out, ARTIST)),
    ("a JPEG 2000 file's EXIF into a TIFF", jp2_with_exif, TIF, lambda out, status: carried(out, ARTIST)),
    ("a TIFF of 2-D Group 3 tiles into a PNG", g3_two_dimensional_tiles, PNG, None),
    ("a DICOM without BitsAllocated is refused",
     lambda name: dicom(name, "-e", "(0028,0100)", decompressed=True), PNG, refused),
    ("a DICOM whose header gives 3 samples to a grey JPEG stream is refused",
     lambda name: dicom(name, "-m", "(0028,0002)=3", "-m", "(0028,0004)=RGB", "-i", "(0028,0006)=0"), PNG, refused),
    ("a Deflate TIFF cut after its rows is refused", deflate_tiff_cut_after_rows, PNG, refused),
    ("a floating-point Deflate TIFF cut after its rows is refused", float_deflate_tiff_cut, PNG, refused),
]

open(os.path.join(work, "app.log"), "w").close()
for n, (what, make, (extension, words), judge) in enumerate(ROWS):
    source = make("source%d" % n)
    out = path("out%d%s" % (n, extension))
    started = time.monotonic()
    status, errors = convert(source, out, words)
    if status is None:
        check(False, "%s: the conversion did not end within %d s" % (what, SECONDS))
        continue
    wrong = (judge or same_pixels(source))(out, status)
    check(wrong is None, "%s: %s (exit %d, %.1f s) %s" % (what, wrong, status, time.monotonic() - started,
                                                          errors.strip()[-200:]))

print("carried rows: %d" % len(ROWS))
bus_support.finish(check, work)
