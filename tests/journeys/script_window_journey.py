"""A camera-size JPEG open in the real program, changed through its window object on the
session bus (gdbus call): margins {10, 0, 0, -5}, a quarter turn counter-clockwise and the
IPTC keywords sky and sea; refused arguments (a margin removing more than the picture, a
mirror code that is none, scale 0, a short rectangle, an unknown scaling algorithm, a date
of words, a codec, levels whose ends cross, a text size of 2^31) answer their error and
text within 5 s, change nothing and bring up no window; values that change nothing (scale
1, a whole turn, levels 0 to 255) leave the window unedited; Image > Scale... then still
offers an algorithm. A text line drawn at a point changes the picture in its block only
(numpy). Ctrl+S
typed into the window saves the file: ImageMagick reads the turned size and ExifTool the
keywords. Ctrl+Z three times brings the original back on the screen (a
screenshot against the file). The selection set over the bus reads back, and the
browser window opened beside it tells its kind."""
import os
import re
import subprocess

import numpy
from PIL import Image

import photos
from journey import ManagedWindows, Session, bus_call, full_size, main, require_tools, wait_saved, wait_until

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"
WINDOW = NAME + ".Window"
ALGORITHMS = ["QuickDraw/Quartz", "Bicubic", "Bicubic with dither", "Smooth", "Box", "Triangle", "Bell", "B-Spline",
              "Sinus", "Lanczos 3", "Mitchell"]


def call(s, path, method, *arguments, check=True, timeout=120):
    """The answer gdbus prints for the method of the window interface (or of the root)."""
    interface = WINDOW if path != ROOT else NAME
    # An alert the call meets fails it at once, naming the alert.
    result = bus_call(s, path, interface, method, *arguments, timeout=timeout)
    if check:
        assert result.returncode == 0, "%s %s: %s" % (method, arguments, result.stderr)
    return result


def answer(s, path, method, *arguments):
    return call(s, path, method, *arguments).stdout.strip()


def windows(s):
    return re.findall(r"'(/com/quenbright/ordalith9/window/\d+)'", answer(s, ROOT, "Windows"))


def window_of_type(s, kind):
    for path in windows(s):
        if ("'%s'" % kind) in answer(s, path, "GetWindowType"):
            return path
    return None


def dimension(s, path):
    got = re.search(r"\[(\d+), (\d+)\]", answer(s, path, "GetImageDimension"))
    return (int(got.group(1)), int(got.group(2))) if got else None


def identify(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split())


def shown_picture(s, win, shot):
    """The picture drawn in the window once two screenshots agree: the largest saturated box."""
    got = photos.drawn_pictures(s, win, shot)
    if not got or not got[1]:
        return None
    picture, boxes = got
    box = max(boxes, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
    return picture.crop(box)


def journey():
    require_tools("gdbus", "identify", "exiftool")
    width, height = (6000, 4000) if full_size() else (1200, 800)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        os.makedirs(folder)
        source = os.path.join(folder, "coast.jpg")
        original = photos.marked_picture(width, height, 3)
        original.save(source, quality=92)
        with Image.open(source) as im:
            decoded = im.convert("RGB")
        app = s.launch("-browser", folder, source)
        win = s.wait_window(r"^coast\.jpg")
        trip = s.wait_window("^trip$")
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)
        image = wait_until(lambda: window_of_type(s, "image"), 60, "the image window's object")
        browser = window_of_type(s, "browser")
        assert browser, "no browser among %s" % windows(s)
        assert re.search(r"\('browser', int16 0, ''\)", answer(s, browser, "GetWindowType"))
        # A browser is no image window: its commands are refused and change nothing.
        assert "int16 -1728, \"Can't get window\"" in answer(s, browser, "Rotate", "90.0", "true", "true")

        # Refused arguments answer their error; the picture stays as it was.
        refused = [("ChangeMargins", ["[-%d, 0, 0, 0]" % width], "-1702"),
                   ("ChangeMargins", ["[1, 2]"], "-1715"),
                   ("Mirror", ["xxxx"], "-1702"),
                   ("Scale", ["0.0", "1.0", "3"], "-1702"),
                   ("Scale", ["1000000.0", "1000000.0", "3"], "-1702")]
        for method, arguments, error in refused:
            got = answer(s, image, method, *arguments)
            assert "int16 %s," % error in got, "%s %s: %s" % (method, arguments, got)
        # Values out of their tables are answered at once with a text, never shown in an
        # alert and never stored: no window comes, the answer within 5 s.
        watch = ManagedWindows(s)
        for method, arguments, error in [("Scale", ["0.5", "0.5", "99"], "-1702"),
                                         ("SetIPTCDateCreated", ["yesterday"], "-50"),
                                         ("SetCodec", ["2147483647"], "-1702"),
                                         ("ChangeLevels", ["200", "1.0", "100", "0", "255"], "-1702"),
                                         ("DrawTextInto", ["x", "", "2147483647", "0", "(0, 0, 0)", "0", "false",
                                                           "(0, 0, 10, 10)"], "-1702")]:
            got = call(s, image, method, *arguments, timeout=5).stdout.strip()
            assert re.search(r"int16 %s, ['\"].+['\"]\)$" % error, got), "%s %s: %s" % (method, arguments, got)
        assert not watch.others(), "windows came up for refused values: %s" % watch.others()
        # Values that change nothing leave the picture unedited (Quit would ask nothing).
        for method, arguments in [("Scale", ["1.0", "1.0", "1"]), ("Rotate", ["360.0", "true", "true"]),
                                  ("SharpenEdges", ["0", "false"]), ("ChangeLevels", ["0", "1.0", "255", "0", "255"]),
                                  ("ChangeBrightness", ["0"]), ("ChangeSaturation", ["0"]),
                                  ("UnsharpMask", ["0.0", "100", "0"])]:
            got = answer(s, image, method, *arguments)
            assert "int16 0" in got, "%s %s: %s" % (method, arguments, got)
        assert "(false, int16 0, '')" in answer(s, image, "GetIsDocumentEdited")
        # The user's own Image > Scale... still offers an algorithm: the script's 99 was
        # never kept.
        s.menu(win, "Image", "Scale...")
        size = s.wait_window("^Picture Size$")
        names = "|".join(re.escape(n) for n in ALGORITHMS)
        s.wait_control("^Picture Size$", name="^(%s)$" % names, role="combo box", timeout=10)
        s.key(size, "Escape")
        s.wait_no_window("^Picture Size$")
        short = call(s, image, "SetSelection", "(1, 2, 3)", check=False)
        # Refused by the interface's signature (gdbus reads it from the introspection).
        assert short.returncode != 0 and re.search("InvalidArgs|can not parse", short.stderr), short
        assert dimension(s, image) == (width, height)

        assert "int16 0" in answer(s, image, "ChangeMargins", "[10, 0, 0, -5]")
        assert dimension(s, image) == (width + 10, height - 5)
        assert re.search(r"\(0, int16 0, ''\)", answer(s, image, "Rotate", "90.0", "true", "true"))
        assert dimension(s, image) == (height - 5, width + 10)
        answer(s, image, "SetIPTCKeywords", "['sky', 'sea']")
        # Pure green text, a colour the picture does not hold, its block's bottom at v 200
        # and its left edge at h 50.
        green = "(0, 65535, 0)"
        assert "int16 0" in answer(s, image, "DrawTextLineInto", "Ordalith", "", "48", "0", green, "0", "false",
                                   "(200, 50)")
        assert int(re.search(r"\(int64 (-?\d+),", answer(s, image, "CountColorPixels", green)).group(1)) > 100
        assert "['sky', 'sea']" in answer(s, image, "GetIPTCKeywords")
        assert "(true, int16 0, '')" in answer(s, image, "GetIsDocumentEdited")

        since = os.stat(source).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, source, since, keep=(trip,))
        assert identify(source) == (height - 5, width + 10), identify(source)
        keywords = subprocess.run(["exiftool", "-s3", "-IPTC:Keywords", "-sep", ", ", source],
                                  capture_output=True, text=True, check=True).stdout.strip()
        assert keywords == "sky, sea", keywords
        with Image.open(source) as saved:
            turned = numpy.asarray(saved.convert("RGB"), dtype=numpy.int16)
        # The text changed the picture inside its block only (JPEG's blocks of 8 around it
        # allowed): the original with the margins and the turn made by Pillow.
        expected = numpy.asarray(decoded.crop((0, 0, width, height - 5)).rotate(90, expand=True), dtype=numpy.int16)
        changed = numpy.argwhere(numpy.abs(turned[:width] - expected).max(axis=2) > 100)
        assert len(changed) > 100, "the text left %d changed pixels" % len(changed)
        ys, xs = changed[:, 0], changed[:, 1]
        assert xs.min() >= 50 - 8 and ys.max() <= 200 + 8 and ys.min() >= 200 - 120 and xs.max() <= 50 + 600, \
            "changed pixels from (%d, %d) to (%d, %d)" % (xs.min(), ys.min(), xs.max(), ys.max())
        # Turned counter-clockwise: the yellow top-left corner lies at the bottom left.
        corner = turned[-20, 20].tolist()
        assert corner[1] > 180 and corner[2] < 90, "the bottom-left corner is %s, not yellow" % corner

        # Three undos: the text, the turn, then the margins; the window shows the original.
        shot = os.path.join(s.work, "shown.png")
        s.key(win, "ctrl+z")
        wait_until(lambda: "(int64 0, int16 0" in answer(s, image, "CountColorPixels", green), 60, "the text undone")
        for expected in [(width + 10, height - 5), (width, height)]:
            s.key(win, "ctrl+z")
            wait_until(lambda: dimension(s, image) == expected, 60, "the size %s after Ctrl+Z" % (expected,))
        shown = wait_until(lambda: (lambda p: p if p and p.width > p.height else None)(shown_picture(s, win, shot)),
                           60, "the original drawn again")
        difference = photos.mean_difference(shown, original)
        assert difference < 12, "the window differs from the original by %.1f" % difference

        # The selection set over the bus reads back as the same rectangle.
        assert "int16 0" in answer(s, image, "SetSelection", "(10, 20, 110, 220)")
        assert "<(10, 20, 110, 220)>" in answer(s, image, "GetSelection")
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
