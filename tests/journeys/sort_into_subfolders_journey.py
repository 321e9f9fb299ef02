"""Sorting camera photos into date folders from the browser: every photo of a folder
selected, File > Sort into Subfolders > By Date; each photo then lies in the year, month
and day folders of its DateTimeOriginal as ExifTool reads it (month and day padded as the
preferences say, the month's name after its number when they ask for it), and no photo
is left beside them."""

import calendar
import os
import subprocess

import photos
from journey import Session, full_size, main, require_tools, wait_until


def capture_date(i):
    """Photo i's capture date: across two months and a year's end."""
    days = [(2012, 12, 31), (2013, 1, 1), (2013, 7, 4), (2013, 7, 5)]
    y, m, d = days[i % len(days)]
    return "%04d:%02d:%02d 09:%02d:00" % (y, m, d, i % 60)


def month_folders(month):
    """The names a month folder may take: padded or not, with or without its name."""
    plain = [str(month), "%02d" % month, " %d" % month]
    return plain + [p + " " + calendar.month_name[month] for p in plain]


def journey():
    require_tools("exiftool")
    count = 200 if full_size() else 8
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "shoot")
        names = photos.camera_folder(folder, count, (320, 240), distinct=4)
        photos.set_capture_dates(folder, names, capture_date, s.dir)
        dates = {name: capture_date(i) for i, name in enumerate(names)}

        app = s.launch("-browser", folder)
        browser = s.wait_window("^shoot$")
        wait_until(lambda: s.control(browser, role="menu bar", menus=True), 30, "the browser's menus")
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Sort into Subfolders", "By Date")

        def left():
            return [n for n in os.listdir(folder) if n.lower().endswith(".jpg")]
        wait_until(lambda: not left(), 300, "every photo moved out of the folder", interval=0.5)

        # Where ExifTool says each photo was taken.
        found = {}
        for root, _, files in os.walk(folder):
            for n in files:
                if n.lower().endswith(".jpg"):
                    found[n] = os.path.relpath(root, folder)
        assert sorted(found) == sorted(names), "photos lost: %s" % sorted(set(names) - set(found))[:5]
        listing = subprocess.run(["exiftool", "-q", "-r", "-s3", "-f", "-FileName", "-DateTimeOriginal",
                                  "-ext", "jpg", folder], capture_output=True, text=True, check=True).stdout
        values = [line for line in listing.split("\n") if line.strip() and not line.startswith("=")]
        read = dict(zip(values[0::2], values[1::2]))
        for n, where in found.items():
            assert read.get(n) == dates[n], "%s reads %r" % (n, read.get(n))
            y, m, d = int(dates[n][0:4]), int(dates[n][5:7]), int(dates[n][8:10])
            parts = where.split(os.sep)
            assert len(parts) == 3, "%s lies in %s" % (n, where)
            assert parts[0] == str(y) and parts[1] in month_folders(m) and parts[2] in (str(d), "%02d" % d, " %d" % d), \
                "%s (taken %s) lies in %s" % (n, dates[n], where)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
