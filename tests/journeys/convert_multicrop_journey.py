"""Cutting two regions out of every photo from the Convert and Modify window, as a user
meets it: source and destination chosen in the folder panels, the action popup set to
"Multiple Crop", every photo selected and Convert pressed. In the dialog two regions are
added with the Add button, their edges and names typed into the fields (the table shows
each region's position as it is typed), and PNG chosen as the format. After OK the
destination holds two PNG files per photo, named after it with the regions' texts, of the
regions' sizes, whose pixels are those ImageMagick cuts from the same photo."""

import os
import re
import subprocess

import photos
from convert_run_journey import choose_action, convert_until_window, open_convert_between
from journey import Session, full_size, main, require_tools, type_into, wait_until
from rename_by_pattern_journey import choose

REGIONS = [(10, 20, 110, 90, "_left"), (200, 100, 320, 240, "_corner")]


def add_region(s, dialog, left, top, right, bottom, name):
    s.press(s.wait_control(dialog, name="Add", role="push button"))
    wait_until(lambda: s.control(dialog, name=re.escape("(0,0),(512,512)"), role="table cell"), 10, "the new region")
    for field, value in (("Left", left), ("Top", top), ("Right", right), ("Bottom", bottom), ("Add to name", name)):
        type_into(s, dialog, s.wait_control(dialog, name=field, role="text"), str(value))
    position = "(%d,%d),(%d,%d)" % (left, top, right, bottom)
    wait_until(lambda: s.control(dialog, name=re.escape(position), role="table cell")
               and s.control(dialog, name=re.escape(name), role="table cell"), 10, "the region %s %s" % (position, name))


def journey():
    require_tools("convert", "compare")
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
                   "%d cut regions" % len(expected), interval=0.5)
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


if __name__ == "__main__":
    main(journey)
