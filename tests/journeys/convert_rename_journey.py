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

import photos
from convert_run_journey import choose_action, convert_until_window, open_convert_between
from journey import Session, full_size, main, require_tools
from rename_by_pattern_journey import XMP, capture_date, check_trip_names, fill_trip_pattern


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

        browser = open_convert_between(s, src, out)
        choose_action(s, browser, "Rename", "Rename")
        dialog = convert_until_window(s, browser, "^Rename$", "the rename dialog")
        expected_first = fill_trip_pattern(s, dialog)
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        check_trip_names(src, count, expected_first, first)
        assert not os.listdir(out), "the rename wrote into the destination: %s" % os.listdir(out)[:5]


if __name__ == "__main__":
    main(journey)
