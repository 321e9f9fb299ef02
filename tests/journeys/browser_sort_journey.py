"""Sorting in the browser: a folder of camera JPEGs whose names, capture dates and sizes
are in three different orders. View > Sort By > EXIF Date shows them in the order of
ExifTool's DateTimeOriginal, Descending reverses it, File Size shows them by the sizes
stat gives, and the choice is kept after a relaunch. In the list, a click on the Name
column sorts by name and a second click reverses it. The order on the screen is read
through the accessibility tree (the item view's list, entry by entry)."""

import os
import random
import subprocess

from PIL import Image

from journey import (Session, first_difference, full_size, is_showing, main, require_tools, wait_progress,
                     wait_until)


def make_folder(folder, count):
    os.makedirs(folder)
    rng = random.Random(15)
    minutes = list(range(count))
    rng.shuffle(minutes)
    padding = list(range(count))
    rng.shuffle(padding)
    for i in range(count):
        m = minutes[i]
        exif = Image.Exif()
        exif[0x8769] = {36867: "2024:02:%02d %02d:%02d:00" % (1 + m // 1440, m // 60 % 24, m % 60)}
        picture = Image.new("RGB", (160, 120), (i * 7 % 256, 90, 200))
        # A comment of a length of its own gives each file a size no other file has.
        picture.save(os.path.join(folder, "IMG_%04d.jpg" % i), quality=90, exif=exif,
                     comment=b"x" * (10 + 17 * padding[i]))


def stem(name):
    return name[:-4] if name.lower().endswith(".jpg") else name


def shown_order(s, window):
    """The names of the items of the shown item view, in the order it shows them."""
    lists = [c for c in s.controls(window, name="Items", role="list") if is_showing(c)]
    if not lists:
        return []
    view = max(lists, key=lambda c: c.get_child_count())
    names = []
    for i in range(view.get_child_count()):
        child = view.get_child_at_index(i)
        # The items, then the view's own children (its viewport and scroll bars).
        if child is not None and child.get_role_name() != "list item":
            break
        names.append(stem(child.get_name() or "") if child is not None else "")
    return names


def journey():
    require_tools("exiftool")
    count = 1000 if full_size() else 40
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "camera")
        make_folder(folder, count)
        table = subprocess.run(["exiftool", "-q", "-T", "-FileName", "-DateTimeOriginal", folder],
                               check=True, capture_output=True, text=True).stdout.split("\n")
        taken = {stem(name): date for name, date in (line.split("\t") for line in table if line)}
        assert len(taken) == count and all(d.startswith("2024:02:") for d in taken.values()), table[:3]
        by_date = sorted(taken, key=lambda n: taken[n])
        sizes = {stem(n): os.stat(os.path.join(folder, n)).st_size for n in os.listdir(folder)}
        by_size = sorted(sizes, key=lambda n: sizes[n])
        by_name = sorted(taken)
        assert by_date != by_name and by_size != by_name and by_size != by_date

        def shows(order, what):
            wait_until(lambda: len(shown_order(s, browser)) == count, 60, "the %d files listed" % count, interval=0.5)
            # A view that holds still in another order (all its items listed, or the order
            # of those listed already off) is not going to sort itself.
            wait_progress(lambda: tuple(shown_order(s, browser)), lambda shown: list(shown) == order, 60, what,
                          stall=15, interval=0.5,
                          shown=lambda shown: "the view in another order: %s (first shown %r, expected %r)" % (
                              first_difference(order, shown), list(shown[:8]), order[:8]))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        shows(by_name, "the files by name")
        s.menu(browser, "View", "Sort By", "EXIF Date")
        shows(by_date, "the files by capture date")
        s.menu(browser, "View", "Sort By", "Descending")
        shows(by_date[::-1], "the files by capture date, latest first")
        s.menu(browser, "View", "Sort By", "File Size")
        shows(by_size[::-1], "the files by size, largest first")
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0

        # The next browser starts in the order the last one was left in.
        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        shows(by_size[::-1], "the files by size after the relaunch")
        s.menu(browser, "View", "as List")
        header = s.wait_control(browser, "Name", "push button")
        s.press(header)
        shows(by_name, "the list by name")
        s.press(header, keys_follow=True)
        shows(by_name[::-1], "the list by name, last first")
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
