"""A metadata edit and Save keep the picture's compressed data.

JPEGs of the kinds photos come in (subsampled 4:4:4 and 4:2:0, a resolution of none, 72
and 300 dpi, with and without an EXIF thumbnail, progressive), made by ImageMagick and
ExifTool, are opened in the real program. On each, one metadata setter of the window
object (gdbus call: the IPTC caption, the keywords, the headline, the JPEG comment) and
Ctrl+S: the file's scan (from its start of scan to its end) is byte for byte the one it
had, no JPEG options are asked, and ExifTool reads (-a -G1) only the asked field changed
(with its XMP mirror). Each picture takes every setter in turn. Then a pixel edit (Image >
Flip Horizontal) and Ctrl+S ask the JPEG options and write the picture again: the scan
changes.
"""

import json
import os
import re
import subprocess

from PIL import Image

from journey import PROGRAM_BUS_NAME, Session, idle_doom, main, program_call, require_tools, sha256, wait_until

# ExifTool's own stamps and the file's facts, which any write may change.
STAMPS = {"SourceFile", "System:FileModifyDate", "System:FileAccessDate", "System:FileInodeChangeDate",
          "System:FileSize", "System:FilePermissions", "XMP-x:XMPToolkit", "IPTC:ApplicationRecordVersion",
          "IPTC:CodedCharacterSet", "IPTC:EnvelopeRecordVersion", "File:CurrentIPTCDigest", "XMP-x:XMPToolkit"}

# name: ImageMagick's options, then ExifTool's.
KINDS = {
    "s444.jpg": (["-sampling-factor", "1x1"], []),
    "s420.jpg": (["-sampling-factor", "2x2"], []),
    "nodpi.jpg": (["-units", "Undefined", "-density", "1x1"], []),
    "dpi72.jpg": (["-units", "PixelsPerInch", "-density", "72"], []),
    "dpi300.jpg": (["-units", "PixelsPerInch", "-density", "300"], []),
    "thumb.jpg": ([], ["-ThumbnailImage<=%(thumbnail)s", "-EXIF:Make=Maker"]),
    "exif.jpg": ([], ["-EXIF:Make=Maker", "-EXIF:Model=M1"]),
    "progressive.jpg": (["-interlace", "JPEG"], []),
}

# method, argument, the fields ExifTool shows changed.
EDITS = [
    ("SetIPTCCaption", "Harbour at dawn", {"IPTC:Caption-Abstract", "XMP-dc:Description"}),
    ("SetIPTCKeywords", "['sky', 'sea']", {"IPTC:Keywords", "XMP-dc:Subject"}),
    ("SetIPTCHeadline", "Morning", {"IPTC:Headline", "XMP-photoshop:Headline"}),
    ("SetComment", "a comment of the window", {"File:Comment"}),
]


def scan(path):
    """The bytes from the first start of scan to the end."""
    data = open(path, "rb").read()
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        if marker == 0xDA:
            return data[at:]
        at += 2 + int.from_bytes(data[at + 2:at + 4], "big")
    raise AssertionError("%s has no scan" % path)


def tags(path):
    out = subprocess.run(["exiftool", "-m", "-j", "-a", "-G1", "-b", "-All", path],
                         capture_output=True, text=True, check=True).stdout
    return {k: v for k, v in json.loads(out)[0].items() if k not in STAMPS}


def answer(s, path, method, *arguments):
    return program_call(s, method, *arguments, path=path, interface=PROGRAM_BUS_NAME + ".Window")


def image_windows(s):
    found = {}
    for path in re.findall(r"'(/com/quenbright/ordalith9/window/\d+)'", program_call(s, "Windows")):
        if "'image'" in answer(s, path, "GetWindowType"):
            found[path] = answer(s, path, "GetName")
    return found


def saved(s, win, picture, before, options=False):
    written = lambda: os.path.exists(picture) and sha256(picture) != before  # noqa: E731
    s.key(win, "ctrl+s")
    if options:
        # The picture is encoded again: the JPEG options ask first, their OK writes it.
        s.key(s.wait_window("JPEG"), "Return")
    # A question the save shows (the JPEG options) is a window the idle check names.
    wait_until(written, 60, "%s saved" % os.path.basename(picture), doomed=idle_doom(
        lambda: not written(), lambda: "the program is idle with %s as it was (its windows: %s)" % (
            os.path.basename(picture), [s.title(w) for w in s.app_windows()]), looks=3))


def journey():
    require_tools("gdbus", "exiftool", "convert")
    with Session(accessibility=True) as s:
        width, height = 320, 240
        base = os.path.join(s.work, "base.png")
        im = Image.new("RGB", (width, height))
        im.putdata([((x * 255) // width, (y * 255) // height, (x * y) % 256) for y in range(height) for x in range(width)])
        im.save(base)
        thumbnail = os.path.join(s.work, "small.jpg")
        im.resize((160, 120)).save(thumbnail, quality=80)
        pictures = []
        for name, (magick, exif) in KINDS.items():
            picture = os.path.join(s.work, name)
            subprocess.run(["convert", base, *magick, "-quality", "88", picture], check=True)
            if exif:
                subprocess.run(["exiftool", "-q", "-overwrite_original",
                                *[e % {"thumbnail": thumbnail} for e in exif], picture], check=True)
            pictures.append(picture)
        assert "ThumbnailImage" in "".join(tags(os.path.join(s.work, "thumb.jpg"))), "ExifTool made no thumbnail"

        for picture in pictures:
            name = os.path.basename(picture)
            s.launch(picture)
            win = s.wait_window("^" + re.escape(name))
            s.run(["gdbus", "wait", "--session", "--timeout", "60", PROGRAM_BUS_NAME], timeout=90)
            window = wait_until(lambda: next((p for p, n in image_windows(s).items() if name in n), None), 20,
                                "the image window's object of " + name)
            s.activate(win)
            original = scan(picture)
            for method, argument, asked in EDITS:
                before, before_hash = tags(picture), sha256(picture)
                assert "int16 0, ''" in answer(s, window, method, argument), method
                saved(s, win, picture, before_hash)
                assert scan(picture) == original, "%s after %s: the picture was encoded again" % (name, method)
                after = tags(picture)
                moved = {k: (before.get(k), after.get(k)) for k in set(before) | set(after)
                         if before.get(k) != after.get(k) and k not in asked}
                assert not moved, "%s after %s: fields not asked changed: %s" % (name, method, moved)
                assert any(before.get(k) != after.get(k) for k in asked), "%s: %s wrote nothing" % (name, method)
            if name == "s444.jpg":
                # A pixel edit: the picture itself is written again.
                s.menu(win, "Image", "Flip Horizontal")
                saved(s, win, picture, sha256(picture), options=True)
                assert scan(picture) != original, "the flipped picture was saved with its old scan"
            s.key(win, "ctrl+w")
            s.wait_no_window("^" + re.escape(name))


if __name__ == "__main__":
    main(journey)
