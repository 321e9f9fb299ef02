"""Renaming a folder of camera JPEGs by pattern from the browser, as a user meets it: every
photo selected (each with its XMP sidecar beside it, which the list shows too), File >
Rename by Pattern…, a new name "Trip_", a three-digit number after it and the capture
date as "_YYYY-MM-DD" after the name. The dialog's preview shows the first photo's new
name before anything is renamed; after OK the folder holds one "Trip_NNN_date.jpg" per
photo, numbered without gaps, each with its sidecar under the same name, and each name's
date is the photo's DateTimeOriginal as ExifTool reads it."""

import os
import re
import subprocess

import photos
from journey import Session, full_size, is_checked, main, replace_text, require_tools, table_row, wait_until

XMP = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
       '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/></x:xmpmeta><?xpacket end="w"?>')
NAME = re.compile(r"^Trip_(\d{3})_(\d{4}-\d{2}-\d{2})\.(jpg|xmp)$")


def capture_date(i):
    """Photo i's capture date: fifty photos a day from the 4th of July 2013."""
    return "2013:07:%02d 10:%02d:00" % (4 + i // 50, i % 50)


def fill(s, field, value):
    """Replaces a text field's contents by typing, as a user does."""
    replace_text(s, field, value)


def choose(s, combo, steps):
    """Opens the pop-up (the dialog's pop-ups in their order: number place, date kind,
    date place, case) and moves down the given steps from its first item."""
    s.open_popup(combo)
    s.key(None, "Home", *(["Down"] * steps), "Return")


def fill_trip_pattern(s, dialog):
    """Fills the rename dialog: the new name "Trip_", a three-digit number after it and
    the capture date as "_YYYY-MM-DD" after the name; waits until the preview's first line
    is the first photo's new name, and answers that name."""
    fill(s, s.wait_control(dialog, name="renameNewName", role="text"), "Trip_")
    number = s.wait_control(dialog, name="Add a number", role="check box")
    s.press(number)
    wait_until(lambda: is_checked(number), 10, "Add a number checked")
    fill(s, s.wait_control(dialog, name="renameDigits", role="text"), "3")
    choose(s, s.wait_control(dialog, role="combo box", index=0), 1)   # after the name
    date = s.wait_control(dialog, name="Add a date", role="check box")
    s.press(date)
    wait_until(lambda: is_checked(date), 10, "Add a date checked")
    choose(s, s.wait_control(dialog, role="combo box", index=1), 2)      # capture date
    choose(s, s.wait_control(dialog, role="combo box", index=2), 1)     # after the name
    fill(s, s.wait_control(dialog, name="renameDatePattern", role="text"), "_YYYY-MM-DD")

    # The preview's first row is the first photo's new name (its row, not any row).
    expected_first = "Trip_001_2013-07-04.jpg"
    preview = s.wait_control(dialog, role="table")
    seen = []

    def first_row():
        seen[:] = table_row(preview, 0)
        return expected_first in seen
    try:
        wait_until(first_row, 20, "the preview's first row to show %r" % expected_first)
    except TimeoutError as e:
        raise TimeoutError("%s; it shows %s" % (e, seen or "nothing")) from None
    print("the preview's first row: %s" % " | ".join(seen))
    return expected_first


def check_trip_names(folder, count, expected_first, first):
    """Waits until the folder holds count "Trip_NNN_date.jpg" photos, each with its XMP
    sidecar under the same name, numbered without gaps; the photo whose inode is first
    carries expected_first, and each name's date is its DateTimeOriginal."""
    def renamed():
        entries = [n for n in os.listdir(folder) if not n.startswith(".")]
        return entries if all(NAME.match(n) for n in entries) and len(entries) == 2 * count else None
    entries = wait_until(renamed, 600 if full_size() else 300, "%d renamed photos with sidecars" % count,
                         interval=1.0)
    photos_renamed = sorted(n for n in entries if n.endswith(".jpg"))
    numbers = sorted(int(NAME.match(n).group(1)) for n in photos_renamed)
    assert numbers == list(range(1, count + 1)), "numbers with gaps: %s" % numbers[:20]
    for n in photos_renamed:
        assert os.path.exists(os.path.join(folder, n[:-4] + ".xmp")), "%s has no sidecar" % n
    # The first photo carries the preview's name; every name's date is its capture date.
    assert os.stat(os.path.join(folder, expected_first)).st_ino == first, "the preview named another photo"
    listing = subprocess.run(["exiftool", "-q", "-s3", "-f", "-FileName", "-DateTimeOriginal", "-d", "%Y-%m-%d",
                              "-ext", "jpg", folder], capture_output=True, text=True, check=True).stdout.split("\n")
    pairs = [line for line in listing if line.strip() and not line.startswith("=")]
    read = dict(zip(pairs[0::2], pairs[1::2]))
    assert len(read) == count, "ExifTool read %d photos" % len(read)
    for n, day in read.items():
        assert NAME.match(n).group(2) == day, "%s was taken on %s" % (n, day)


def journey():
    require_tools("exiftool")
    count = 500 if full_size() else 12
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        names = photos.camera_folder(folder, count, (320, 240), distinct=6)
        photos.set_capture_dates(folder, names, capture_date, s.dir)
        for name in names:
            with open(os.path.join(folder, os.path.splitext(name)[0] + ".xmp"), "w") as f:
                f.write(XMP)
        first = os.stat(os.path.join(folder, names[0])).st_ino

        app = s.launch("-browser", folder)
        browser = s.wait_window("^trip$")
        wait_until(lambda: s.control(browser, role="menu bar", menus=True), 30, "the browser's menus")
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Rename by Pattern\u2026")
        dialog = s.wait_window("^Rename$")

        expected_first = fill_trip_pattern(s, dialog)
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        check_trip_names(folder, count, expected_first, first)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
