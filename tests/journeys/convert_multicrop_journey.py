"""Cutting two regions out of every photo from the Convert and Modify window, as a user
meets it: source and destination chosen in the folder panels, the action popup set to
"Multiple Crop", every photo selected and Convert pressed. In the dialog two regions are
added with the Add button, their edges and names typed into the fields (the table shows
each region's position as it is typed), and PNG chosen as the format. After OK the
destination holds two PNG files per photo, named after it with the regions' texts, of the
regions' sizes, whose pixels are those ImageMagick cuts from the same photo.

The same window then runs two more of the photos' actions into the destination:
"Lossless JPEG Cropping" with its rectangle typed into the dialog writes each photo under
its own name, of the rectangle's size and with the very pixels jpegtran cuts from it (no
recompression, no other rectangle); "Multiple Scaling" with two entries (to a width, and
to an exact size of another shape, no sharpening) writes two JPEGs per photo, named with
the entries' texts, each of its entry's size and showing the photo as Pillow scales it
(not turned, mirrored or cropped)."""

import os
import re
import subprocess

import numpy
from PIL import Image

import photos
from convert_run_journey import choose_action, convert_until_window, open_convert_between
from journey import Session, full_size, idle_before, main, require_tools, type_into, wait_until
from rename_by_pattern_journey import choose

REGIONS = [(10, 20, 110, 90, "_left"), (200, 100, 320, 240, "_corner")]
# The lossless crop's rectangle (left, top, width, height), on the 16-pixel grid of a
# camera JPEG's blocks so that jpegtran cuts it as asked.
LOSSLESS = (48, 32, 160, 112)
# Multiple Scaling's entries: the method's place in its pop-up, width, height, the text
# added to the name and the size each output must have (from 320 x 240).
SCALES = [(1, 160, 512, "_w160", (160, 120)), (3, 100, 50, "_e100", (100, 50))]


def add_region(s, dialog, left, top, right, bottom, name):
    s.press(s.wait_control(dialog, name="Add", role="push button"))
    wait_until(lambda: s.control(dialog, name=re.escape("(0,0),(512,512)"), role="table cell"), 10, "the new region")
    for field, value in (("Left", left), ("Top", top), ("Right", right), ("Bottom", bottom), ("Add to name", name)):
        type_into(s, dialog, s.wait_control(dialog, name=field, role="text"), str(value))
    position = "(%d,%d),(%d,%d)" % (left, top, right, bottom)
    wait_until(lambda: s.control(dialog, name=re.escape(position), role="table cell")
               and s.control(dialog, name=re.escape(name), role="table cell"), 10, "the region %s %s" % (position, name))


def wait_outputs(out, expected, what, timeout):
    """Waits until the destination holds the expected names; a file there of another name
    (a run that wrote elsewhere than it should) fails the wait at once."""
    expected = set(expected)

    def stray():
        found = [n for n in os.listdir(out) if not n.startswith(".") and n not in expected]
        return "the destination holds %s" % sorted(found)[:5] if found else None
    wait_until(lambda: expected <= set(os.listdir(out)) or None, timeout, what, interval=0.2, doomed=stray)


def lossless_crop(s, browser, src, out, names, shown):
    """Lossless JPEG Cropping from its dialog; each output against jpegtran's cut."""
    previous = set(os.listdir(out))
    choose_action(s, browser, "Lossless JPEG Cropping", "Lossless JPEG", shown)
    dialog = convert_until_window(s, browser, "^Lossless JPEG Cropping$", "the lossless cropping dialog")
    for field, value in zip(("Left", "Top", "Width", "Height"), LOSSLESS):
        type_into(s, dialog, s.wait_control(dialog, name="%s:?" % field, role="text"), str(value))
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    wait_outputs(out, previous | set(names), "%d losslessly cropped photos" % len(names), 120)
    left, top, width, height = LOSSLESS
    for n in names:
        made = os.path.join(out, n)
        cut = os.path.join(s.dir, "jpegtran.jpg")
        subprocess.run(["jpegtran", "-crop", "%dx%d+%d+%d" % (width, height, left, top), "-copy", "none",
                        "-outfile", cut, os.path.join(src, n)], check=True)
        with Image.open(made) as a, Image.open(cut) as b:
            assert a.size == b.size == (width, height), "%s is %s, jpegtran's cut %s" % (made, a.size, b.size)
            got, want = numpy.asarray(a.convert("RGB"), int), numpy.asarray(b.convert("RGB"), int)
        # The same blocks decoded by the same decoder: equal to the level. A recompressed
        # crop differs by a few levels, a rectangle one block off by tens.
        worst = int(numpy.abs(got - want).max())
        assert worst == 0, "%s differs from jpegtran's lossless cut by up to %d levels" % (made, worst)


def multiple_scaling(s, browser, src, out, names, shown):
    """Multiple Scaling with two entries; each output's size and picture by Pillow."""
    previous = set(os.listdir(out))
    choose_action(s, browser, "Multiple Scaling", "Multiple Scaling", shown)
    dialog = convert_until_window(s, browser, "^Multiple Scaling$", "the multiple scaling dialog")
    for method, width, height, name, _ in SCALES:
        rows = len(s.controls(dialog, name="^_x512$", role="table cell"))
        s.press(s.wait_control(dialog, name="Add", role="push button"))
        wait_until(lambda: len(s.controls(dialog, name="^_x512$", role="table cell")) > rows, 10, "the new entry")
        choose(s, s.wait_control(dialog, name="Scale and crop", role="combo box"), method)
        for field, value in (("Width", width), ("Height", height), ("Sharpen", 0), ("Add to name", name)):
            type_into(s, dialog, s.wait_control(dialog, name="%s:?" % field, role="text"), str(value))
        wait_until(lambda: s.control(dialog, name=re.escape(name), role="table cell"), 10, "the entry %s" % name)
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    expected = {os.path.splitext(n)[0] + e[3] + ".jpg" for n in names for e in SCALES}
    wait_outputs(out, previous | expected, "%d scaled copies" % len(expected), 120)
    for n in names:
        with Image.open(os.path.join(src, n)) as im:
            source = im.convert("RGB")
        for *_, name, size in SCALES:
            made = os.path.join(out, os.path.splitext(n)[0] + name + ".jpg")
            with Image.open(made) as im:
                assert im.format == "JPEG" and im.size == size, "%s is a %s of %s, not a JPEG of %s" % (
                    made, im.format, im.size, size)
                got = numpy.asarray(im.convert("RGB"), float)
            want = numpy.asarray(source.resize(size, Image.BILINEAR), float)
            # Scalers and the JPEG round trip differ by a few levels on average; a
            # mirrored, turned or cropped picture differs by tens.
            mean = float(numpy.abs(got - want).mean())
            assert mean < 8, "%s differs from the photo scaled to %s by %.1f levels on average" % (made, size, mean)


def journey():
    require_tools("convert", "compare", "jpegtran")
    count = 300 if full_size() else 6
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "shots"), os.path.join(pictures, "out")
        names = photos.camera_folder(src, count, (320, 240), distinct=6)
        os.makedirs(out)

        browser = open_convert_between(s, src, out)
        choose_action(s, browser, "Multiple Crop", "Multiple Crop")
        dialog = convert_until_window(s, browser, "^Multiple Crop$", "the multiple crop dialog")
        for region in REGIONS:
            add_region(s, dialog, *region)
        choose(s, s.wait_control(dialog, name="TIFF|PNG|JPEG", role="combo box"), 1)  # PNG
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        expected = sorted(os.path.splitext(n)[0] + r[4] + ".png" for n in names for r in REGIONS)
        wait_until(lambda: sorted(os.listdir(out)) == expected or None, 600 if full_size() else 120,
                   "%d cut regions" % len(expected), interval=0.5,
                   doomed=idle_before(s, lambda: sorted(os.listdir(out)) == expected or None,
                                      "%d cut regions" % len(expected)))
        # Each region's size; its pixels those ImageMagick cuts from the photo (every
        # photo for the small run, a sample of the full one). The two JPEG decoders may
        # round a sample apart by a level or two, so a difference of 1% is no difference;
        # a region cut one pixel off still differs in hundreds of pixels.
        step = 1 if len(names) <= 12 else 37
        for n in names[::step]:
            for left, top, right, bottom, name in REGIONS:
                made = os.path.join(out, os.path.splitext(n)[0] + name + ".png")
                size = subprocess.run(["identify", "-format", "%wx%h", made], capture_output=True, text=True).stdout
                assert size == "%dx%d" % (right - left, bottom - top), "%s is %s" % (made, size)
                cut = os.path.join(s.dir, "cut.png")
                subprocess.run(["convert", os.path.join(src, n), "-crop",
                                "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", cut], check=True)
                result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", made, cut, "null:"],
                                        capture_output=True, text=True)
                assert result.stderr.strip() == "0", "%s differs from ImageMagick's cut: %s" % (made, result.stderr)

        lossless_crop(s, browser, src, out, names, "Multiple Crop")
        multiple_scaling(s, browser, src, out, names, "Lossless JPEG Cropping")


if __name__ == "__main__":
    main(journey)
