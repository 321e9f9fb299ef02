"""Renaming camera JPEGs from the Convert and Modify window, as a user meets it: source
and destination chosen in the folder panels, the action popup set to "Rename", every
photo selected (each with its XMP sidecar beside it) and Convert pressed. The rename
dialog takes a new name "Trip_", a three-digit number after it and the capture date as
"_YYYY-MM-DD" after the name; its preview shows the first photo's new name before
anything is renamed. After OK the source folder holds one "Trip_NNN_date.jpg" per photo,
numbered without gaps, each with its sidecar under the same name, nothing is written into
the destination, and each name's date is the photo's DateTimeOriginal as ExifTool reads
it."""

import os
import re
import subprocess

import photos
from convert_run_journey import choose_action, choose_folder, convert_until_window, open_convert_window
from journey import Session, full_size, main, require_tools, wait_until
from rename_by_pattern_journey import XMP, capture_date, fill_trip_pattern

NAME = re.compile(r"^Trip_(\d{3})_(\d{4}-\d{2}-\d{2})\.(jpg|xmp)$")


def journey():
    require_tools("exiftool")
    count = 500 if full_size() else 12
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "trip"), os.path.join(pictures, "out")
        names = photos.camera_folder(src, count, (320, 240), distinct=6)
        photos.set_capture_dates(src, names, capture_date, s.dir)
        for name in names:
            with open(os.path.join(src, os.path.splitext(name)[0] + ".xmp"), "w") as f:
                f.write(XMP)
        os.makedirs(out)
        first = os.stat(os.path.join(src, names[0])).st_ino

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)
        choose_action(s, browser, "Rename", "Rename")
        dialog = convert_until_window(s, browser, "^Rename$", "the rename dialog")
        expected_first = fill_trip_pattern(s, dialog)
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        def renamed():
            entries = [n for n in os.listdir(src) if not n.startswith(".")]
            return entries if all(NAME.match(n) for n in entries) and len(entries) == 2 * count else None
        entries = wait_until(renamed, 600 if full_size() else 300, "%d renamed photos with sidecars" % count,
                             interval=1.0)
        photos_renamed = sorted(n for n in entries if n.endswith(".jpg"))
        numbers = sorted(int(NAME.match(n).group(1)) for n in photos_renamed)
        assert numbers == list(range(1, count + 1)), "numbers with gaps: %s" % numbers[:20]
        for n in photos_renamed:
            assert os.path.exists(os.path.join(src, n[:-4] + ".xmp")), "%s has no sidecar" % n
        assert not os.listdir(out), "the rename wrote into the destination: %s" % os.listdir(out)[:5]
        # The first photo carries the preview's name; every name's date is its capture date.
        assert os.stat(os.path.join(src, expected_first)).st_ino == first, "the preview named another photo"
        listing = subprocess.run(["exiftool", "-q", "-s3", "-f", "-FileName", "-DateTimeOriginal", "-d", "%Y-%m-%d",
                                  "-ext", "jpg", src], capture_output=True, text=True, check=True).stdout.split("\n")
        pairs = [line for line in listing if line.strip() and not line.startswith("=")]
        read = dict(zip(pairs[0::2], pairs[1::2]))
        assert len(read) == count, "ExifTool read %d photos" % len(read)
        for n, day in read.items():
            assert NAME.match(n).group(2) == day, "%s was taken on %s" % (n, day)


if __name__ == "__main__":
    main(journey)
