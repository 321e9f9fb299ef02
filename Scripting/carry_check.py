"""What a conversion on the command line carries, and what it refuses: each row makes a
small file with another program (ImageMagick, Pillow, ExifTool, libtiff's tools) or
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
    out = subprocess.run(["exiftool", "-j", "-a", "-G1"] + list(names) + [file], capture_output=True, text=True)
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


def deflate_tiff_cut_after_rows(name):
    """A Deflate TIFF of one strip (tiffcp) whose strip stops after its rows, before the
    stream's end and its Adler-32: zlib gives every row, and the file is damaged."""
    name += ".tif"
    run("convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", "-compress", "none", path(name + ".raw.tif"))
    run("tiffcp", "-c", "zip", "-r", "48", path(name + ".raw.tif"), path(name))
    os.remove(path(name + ".raw.tif"))
    with open(path(name), "r+b") as f:
        b = bytearray(f.read())
        assert b[:4] == b"II*\0", "tiffcp wrote big-endian"
        ifd = struct.unpack_from("<I", b, 4)[0]
        for i in range(struct.unpack_from("<H", b, ifd)[0]):
            at = ifd + 2 + 12 * i
            tag, kind, count = struct.unpack_from("<HHI", b, at)
            if tag == 279 and count == 1:
                fmt = "<H" if kind == 3 else "<I"
                struct.pack_into(fmt, b, at + 8, struct.unpack_from(fmt, b, at + 8)[0] - 4)
                break
        else:
            raise AssertionError("no StripByteCounts of one strip")
        f.seek(0)
        f.write(b)
    return path(name)


def convert(source, out, switches):
    """(exit status, standard error) of the command-line conversion; None when it did not
    end within its bound."""
    try:
        done = subprocess.run([ORDALITH, "-convert", source] + switches + ["-to", out], env=env, cwd=work, capture_output=True,
                              text=True, timeout=SECONDS)
    except subprocess.TimeoutExpired:
        return None, ""
    return done.returncode, done.stderr


def carried(out, wanted):
    """What of wanted (ExifTool tag: value) the written file lost, as words."""
    got = tags(out, *("-" + t.split(":", 1)[1] for t in wanted))
    lost = ["%s %r (found %r)" % (t, v, got.get(t)) for t, v in wanted.items() if got.get(t) != v]
    return "lost " + ", ".join(lost) if lost else None


def refused(out, status):
    if status == 0:
        return "answered success for a damaged file%s" % (" and wrote it" if os.path.exists(out) else "")
    return "left a file behind" if os.path.exists(out) else None


# (what, the source's maker, the written file's extension and the switches that ask for
# it, the judge of (written file, exit status): None when right, else what went wrong).
ROWS = [
    ("a GIF's comment and XMP after its image into a PNG", gif_after_image, (".png", []),
     lambda out, status: carried(out, {"PNG:Comment": "AfterComment", "XMP-dc:Title": "Late title"})),
    ("a GIF's XMP after its image into a TIFF", gif_after_image, (".tif", ["-format", "TIF"]),
     lambda out, status: carried(out, {"XMP-dc:Title": "Late title"})),
    ("a Deflate TIFF cut after its rows is refused", deflate_tiff_cut_after_rows, (".png", []), refused),
]

open(os.path.join(work, "app.log"), "w").close()
for n, (what, make, (extension, switches), judge) in enumerate(ROWS):
    source = make("source%d" % n)
    out = path("out%d%s" % (n, extension))
    started = time.monotonic()
    status, errors = convert(source, out, switches)
    if status is None:
        check(False, "%s: the conversion did not end within %d s" % (what, SECONDS))
        continue
    wrong = judge(out, status)
    check(wrong is None, "%s: %s (exit %d, %.1f s) %s" % (what, wrong, status, time.monotonic() - started,
                                                          errors.strip()[-200:]))

print("carried rows: %d" % len(ROWS))
bus_support.finish(check, work)
