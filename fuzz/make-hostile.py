#!/usr/bin/python3
"""Hostile files made from real ones: pictures written by ImageMagick, netpbm, dcmtk and
Pillow, then given a claim their data cannot keep, a loop, a count that costs the square of
itself, or a damaged run. Each is a case for the optimised command line, which must end
it quickly, within a few hundred megabytes, with a failing status and a message naming
what is wrong.

    make-hostile.py <folder>

writes the files into the folder and a table of them, cases.tsv: the file, the status
the conversion ends with, a text its standard error holds, the seconds it may take,
and the program's further arguments (a preference a case needs), tab-separated.
"""

import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

SIZE = "30000 x 30000 pixels is larger than its data or the memory allows"
MiB = 1 << 20


def run(*command, stdin=None):
    return subprocess.run(command, input=stdin, check=True, capture_output=True, timeout=60).stdout


def gradient(width=64, height=48):
    """A picture with a marked corner, as a PPM (every tool reads it)."""
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 255 // width, y * 255 // height, (x * y) % 256) for y in range(height) for x in range(width)])
    image.putpixel((0, 0), (255, 0, 0))
    out = io.BytesIO()
    image.save(out, "PPM")
    return out.getvalue()


def magick(data, output, *options):
    return run("convert", "ppm:-", *options, output, stdin=data)


def padded(data, length=MiB):
    return data + bytes(max(0, length - len(data)))


def huge_sgi(compress):
    b = bytearray(magick(gradient(), "sgi:-", "-compress", compress))
    struct.pack_into(">HH", b, 6, 30000, 30000)
    return padded(bytes(b))


def huge_sun(standard):
    b = bytearray(run("pnmtorast", *(["-standard"] if standard else ["-rle"]), stdin=gradient()))
    struct.pack_into(">II", b, 4, 30000, 30000)
    return padded(bytes(b))


def huge_xwd():
    b = bytearray(run("pnmtoxwd", stdin=gradient()))
    bits = struct.unpack_from(">I", b, 11 * 4)[0]
    struct.pack_into(">II", b, 4 * 4, 30000, 30000)
    struct.pack_into(">I", b, 12 * 4, 30000 * bits // 8)
    return padded(bytes(b))


def padded_eps():
    """The head of an ImageMagick EPS file with the embedded image data of an image
    editor: two by two grey pixels and a padding of 10^17 samples each, in 175 bytes."""
    eps = magick(gradient(2, 2), "eps2:-")
    head = eps.split(b"\n")[:2]
    body = (b"%ImageData: 2 2 8 1 100000000000000000 1 1 \"beginimage\"\r"
            b"%ImageData padding runs past the data of this file\rbeginimage\r\x10\x20\x30")
    data = b"\r".join(head) + b"\r" + body
    return data


def jpeg_with_comments(count):
    jpeg = magick(gradient(), "jpg:-")
    return jpeg[:2] + b"\xff\xfe\x00\x04ab" * count + jpeg[2:]


def flat_xmp_png(items):
    """A Pillow PNG whose compressed XMP chunk (some 40 KB) holds a bag of that many items."""
    from PIL import PngImagePlugin
    xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
           '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
           'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:subject><rdf:Bag>' + "<rdf:li>a</rdf:li>" * items +
           '</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
    info = PngImagePlugin.PngInfo()
    info.add_itxt("XML:com.adobe.xmp", xmp, zip=True)
    out = io.BytesIO()
    Image.open(io.BytesIO(gradient())).save(out, "PNG", pnginfo=info)
    return out.getvalue()


def blocks(width=64, height=48):
    """Flat blocks of colour (runs for every run-length coder), a marked corner, as a PPM."""
    image = Image.new("RGB", (width, height))
    image.putdata([((x // 8) * 36 % 256, (y // 6) * 36 % 256, 128) for y in range(height) for x in range(width)])
    image.putpixel((0, 0), (255, 0, 0))
    out = io.BytesIO()
    image.save(out, "PPM")
    return out.getvalue()


def doubled(data, start, end):
    """The bytes with data[start:end] repeated in place."""
    return data[:end] + data[start:end] + data[end:]


def rle8_bmps():
    bmp = magick(blocks(), "bmp3:-", "-type", "palette", "-compress", "RLE")
    at = struct.unpack_from("<I", bmp, 10)[0]
    # The first encoded run made 200 pixels long in a row of 64.
    over = bytearray(bmp)
    over[at] = 200
    n = len(bmp) - at
    return bmp, doubled(bmp, at + n // 4, at + n // 2), bytes(over)


def rle_sgis():
    sgi = magick(blocks(), "sgi:-", "-compress", "RLE")
    first = struct.unpack_from(">I", sgi, 512)[0]
    length = struct.unpack_from(">I", sgi, 512 + 4 * 48 * 3)[0]
    # The first row's first element repeated in place, and its first count made 127.
    over = bytearray(sgi)
    over[first] = 0x7F
    return sgi, doubled(sgi, first, first + length - 1), bytes(over)


def iff_chunks(data):
    at, chunks = 12, {}
    while at + 8 <= len(data):
        size = struct.unpack_from(">I", data, at + 4)[0]
        chunks[data[at:at + 4]] = (at, size)
        at += 8 + size + (size & 1)
    return chunks


def byterun_iffs():
    iff = run("ppmtoilbm", "-compress", stdin=blocks())
    at, size = iff_chunks(iff)[b"BODY"]
    body = iff[at + 8:at + 8 + size]
    # A slice of the body doubled (sizes mended, so the file is whole), and a run's count
    # raised so that it crosses its row.
    extra = body[size // 4:size // 2]
    grown = bytearray(iff[:at + 8] + body[:size // 2] + extra + body[size // 2:] + iff[at + 8 + size:])
    struct.pack_into(">I", grown, at + 4, size + len(extra))
    struct.pack_into(">I", grown, 4, len(grown) - 8 - (len(grown) & 1))
    over = bytearray(iff)
    over[at + 8] = 0x81  # a repeat of 128 bytes in a plane row of 8
    return iff, bytes(grown), bytes(over)


def raw_dicom(folder):
    """dcmtk's uncompressed DICOM of an ImageMagick JPEG, with eight of its rows doubled:
    the pixel data element's length mended to match, and left as it was (the rows beyond
    it are then no elements; dcmtk refuses the file)."""
    jpeg, dcm, raw = (os.path.join(folder, name) for name in ("source.tmp.jpg", "source.tmp.dcm", "raw.tmp.dcm"))
    with open(jpeg, "wb") as f:
        f.write(magick(blocks(), "jpg:-"))
    run("img2dcm", jpeg, dcm)
    run("dcmdjpeg", dcm, raw)
    with open(raw, "rb") as f:
        data = bytearray(f.read())
    for path in (jpeg, dcm, raw):
        os.remove(path)
    tag = data.rindex(b"\xe0\x7f\x10\x00")
    pixels = tag + 12  # tag, VR OW, two reserved bytes, 32-bit length
    length = struct.unpack_from("<I", data, tag + 8)[0]
    row = 64 * 3
    kept = doubled(bytes(data), pixels + 16 * row, pixels + 24 * row)
    grown = bytearray(kept)
    struct.pack_into("<I", grown, tag + 8, length + 8 * row)
    return bytes(data), bytes(grown), kept


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    cases = []

    def case(name, data, status, said, seconds=2.0, arguments=""):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        cases.append((name, str(status), said, str(seconds), arguments))

    eps = padded_eps()
    case("padding.eps", eps, 1, 'The data of file "padding.eps" ends before the picture does', 2.0,
         "-ODEPSImportWithoutHelper YES")
    # 200,000 comments are a valid file: it converts, in the time a few make.
    case("comments.jpg", jpeg_with_comments(200000), 0, "", 0.3)
    # A packet too large for its budget is ignored; the picture converts.
    case("flat-xmp.png", flat_xmp_png(900000), 0, "The XMP packet is ignored: it would take more memory", 1.0)
    for name, data in (("huge-raw.sgi", huge_sgi("None")), ("huge-rle.sgi", huge_sgi("RLE")),
                       ("huge-raw.ras", huge_sun(True)), ("huge-rle.ras", huge_sun(False)),
                       ("huge.xwd", huge_xwd())):
        case(name, data, 1, "The file " + name + " can't be opened: its picture of " + SIZE)

    def damaged(name, data, what):
        case(name, data, 1, 'The file "' + name + '" is damaged: ' + what)

    # Each damaged file beside its undamaged original, which converts.
    good, slice_, run_ = rle8_bmps()
    case("whole-rle8.bmp", good, 0, "")
    damaged("doubled-slice-rle8.bmp", slice_, "a run crosses the end of its row")
    damaged("long-run-rle8.bmp", run_, "a run crosses the end of its row")
    good, slice_, run_ = rle_sgis()
    case("whole-rle.sgi", good, 0, "")
    damaged("doubled-slice-rle.sgi", slice_, "a row's runs go on past its pixels")
    damaged("long-run-rle.sgi", run_, "a run crosses the end of its row")
    good, slice_, run_ = byterun_iffs()
    case("whole-byterun1.iff", good, 0, "")
    damaged("doubled-slice-byterun1.iff", slice_, "the runs of its body do not match its rows")
    damaged("long-run-byterun1.iff", run_, "the runs of its body do not match its rows")
    good, slice_, kept = raw_dicom(folder)
    case("whole-raw.dcm", good, 0, "")
    damaged("doubled-slice-raw.dcm", slice_, "its pixel data holds 10752 bytes where its 1 frame(s) take 9216")
    damaged("doubled-slice-kept-length.dcm", kept, "its data set ends inside an element")

    with open(os.path.join(folder, "cases.tsv"), "w") as f:
        for c in cases:
            f.write("\t".join(c) + "\n")


if __name__ == "__main__":
    main()
