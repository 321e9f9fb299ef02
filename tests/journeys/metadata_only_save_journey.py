"""A metadata edit and Save keep the picture's compressed data.

JPEGs of the kinds photos come in (subsampled 4:4:4 and 4:2:0, a resolution of none, 72
and 300 dpi, with and without an EXIF thumbnail, progressive), made by ImageMagick and
ExifTool, are opened in the real program. On each, one metadata setter of the window
object (gdbus call: the IPTC caption, the keywords, the headline, the JPEG comment) and
Ctrl+S: the file's scan (from its start of scan to its end) is byte for byte the one it
had, no JPEG options are asked, and ExifTool reads (-a -G1) only the asked field changed
(with its XMP mirror). Each picture takes every setter in turn. Then a pixel edit (Image >
Flip Horizontal) and Ctrl+S ask the JPEG options and write the picture again: the scan
changes, and a file that held no EXIF thumbnail is given none.

Two saves that cannot be made are refused in words, the title keeping its edited mark and
the file its bytes: a JPEG holding more keywords than the program keeps (its list was cut
when read) given a new caption, and a JPEG on a small disk filled after it was opened (the
tmpfs needs root: elsewhere that part is left out, saying so).
"""

import json
import os
import re
import subprocess

from PIL import Image

from composer_full_disk_quit_journey import fill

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


def open_window(s, picture):
    """Launches the program on the picture; answers its window and the window's bus object."""
    name = os.path.basename(picture)
    s.launch(picture)
    win = s.wait_window("^" + re.escape(name))
    s.run(["gdbus", "wait", "--session", "--timeout", "60", PROGRAM_BUS_NAME], timeout=90)
    window = wait_until(lambda: next((p for p, n in image_windows(s).items() if name in n), None), 20,
                        "the image window's object of " + name)
    s.activate(win)
    return win, window


def refused_save(s, picture, told, lost, opened=lambda: None):
    """A caption set and Ctrl+S on a picture that cannot take the write: a message holding
    `told` comes, the title keeps its edited mark and the file its bytes; the window is
    then closed without saving. lost says what a write would have lost; opened() runs once
    the window is up."""
    name = os.path.basename(picture)
    win, window = open_window(s, picture)
    opened()
    before = sha256(picture)
    assert "int16 0, ''" in answer(s, window, "SetIPTCCaption", "Refused caption")
    wait_until(lambda: s.title(win).endswith("*"), 20, "the edited mark of " + name)
    s.key(win, "ctrl+s")

    def said():
        return [c.get_name() for c in s.controls(None, role="label") if told in (c.get_name() or "")]

    unsaid = idle_doom(lambda: not said(), lambda: "the program is idle and says nothing of %s (its windows: %s, "
                       "their labels: %s)" % (name, [s.title(w) for w in s.app_windows()],
                                              [c.get_name() for c in s.controls(None, role="label")]), looks=3)

    def doomed():
        if sha256(picture) != before:
            return "%s was written: %s" % (name, lost)
        if not s.title(win).endswith("*"):
            return "the save of %s counted as written (the title clean, the file as it was)" % name
        return unsaid()
    wait_until(said, 30, "the refusal of %s's save" % name, doomed=doomed)
    s.press(s.wait_control(None, name="^OK$", role="push button"))
    assert s.title(win).endswith("*"), "the refused save of %s cleared the edited mark" % name
    assert sha256(picture) == before, "%s was written: %s" % (name, lost)
    s.key(win, "ctrl+w")
    s.press(s.wait_control(name="^Don't Save$", role="push button"))
    s.wait_no_window("^" + re.escape(name))


def refused_saves(s, base):
    # 5,000 keywords, more than the 4,096 a list of the program holds (ExifTool needs -m).
    over = os.path.join(s.work, "keywords.jpg")
    subprocess.run(["convert", base, "-quality", "88", over], check=True)
    arguments = os.path.join(s.work, "keywords.args")
    with open(arguments, "w") as f:
        f.write("-m\n-q\n-overwrite_original\n-sep\n|\n-IPTC:Keywords=%s\n" % "|".join(
            "kw%d" % i for i in range(5000)))
    subprocess.run(["exiftool", "-@", arguments, over], check=True)
    refused_save(s, over, "holds more than 4,096 keywords", "its keyword list cut to the first 4,096")
    kept = subprocess.run(["exiftool", "-m", "-s3", "-sep", "|", "-IPTC:Keywords", over],
                          capture_output=True, text=True, check=True).stdout.strip()
    assert kept.count("|") + 1 == 5000, "%s holds %d keywords, not 5,000" % (over, kept.count("|") + 1)

    disk = os.path.join(s.work, "disk")
    os.makedirs(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk]).returncode != 0:
        print("a tmpfs cannot be mounted here (root is needed): the save on a full disk is left out")
        return
    try:
        picture = os.path.join(disk, "full.jpg")
        subprocess.run(["convert", base, "-quality", "88", picture], check=True)
        # The disk fills once the picture is open, as a card or a share shared with others does.
        refused_save(s, picture, "because the volume is full", "the caption on a full disk",
                     opened=lambda: fill(disk))
    finally:
        subprocess.run(["umount", "-l", disk])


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
            win, window = open_window(s, picture)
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
            if name in ("s444.jpg", "exif.jpg"):
                # A pixel edit: the picture itself is written again, with no EXIF thumbnail
                # added to a file that held none (with EXIF or without).
                s.menu(win, "Image", "Flip Horizontal")
                saved(s, win, picture, sha256(picture), options=True)
                assert scan(picture) != original, "the flipped picture was saved with its old scan"
                assert "IFD1:ThumbnailImage" not in tags(picture), "%s saved with an EXIF thumbnail it never held" % name
            s.key(win, "ctrl+w")
            s.wait_no_window("^" + re.escape(name))
        refused_saves(s, base)


if __name__ == "__main__":
    main(journey)
