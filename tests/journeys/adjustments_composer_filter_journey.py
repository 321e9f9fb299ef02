"""The adjustments composer's rating filter: the composer, opened from the browser on a
folder of photos of which ExifTool rated some (XMP Rating), shows every photo in its strip;
the pull-down above the strip set by hand to "★★★ or better" narrows the strip to the
photos ExifTool reads a rating of 3 or more from, and its title says "Filter by Rating";
"All ratings" brings every photo back. The strip's items are read on the accessibility
bus, the ratings by ExifTool."""

import os
import shutil
import subprocess

from PIL import Image, ImageDraw

from journey import Session, full_size, main, require_tools, wait_until

FIRST = (200, 40, 40)
REST = (40, 80, 150)


def make_folder(s, count, size):
    """count JPEGs: the first red (so that the browser's thumbnail can be found), the rest
    blue copies of one picture; every ninth from the third on rated 1 to 5 in turn."""
    folder = os.path.join(s.work, "shoot")
    os.makedirs(folder)
    w, h = size
    for colour, name in ((FIRST, "first.jpg"), (REST, "rest.jpg")):
        picture = Image.new("RGB", size, colour)
        ImageDraw.Draw(picture).rectangle((w // 8, h // 8, w // 2, h // 2), fill=(230, 230, 230))
        picture.save(os.path.join(s.work, name), quality=85)
    names = []
    for i in range(count):
        name = "IMG_%04d.jpg" % i
        shutil.copyfile(os.path.join(s.work, "first.jpg" if i == 0 else "rest.jpg"), os.path.join(folder, name))
        names.append(name)
    by_rating = {}
    for k, i in enumerate(range(2, count, 9)):
        by_rating.setdefault(k % 5 + 1, []).append(os.path.join(folder, names[i]))
    for rating, paths in by_rating.items():
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:Rating=%d" % rating, *paths], check=True)
    return folder, names


def rated_at_least(folder, least):
    """The file names whose XMP rating ExifTool reads as least or more."""
    out = subprocess.run(["exiftool", "-q", "-T", "-FileName", "-XMP:Rating", "-ext", "jpg", folder],
                         capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines():
        name, _, rating = line.partition("\t")
        if rating.strip() not in ("", "-") and float(rating) >= least:
            found.add(name.strip())
    return found


def strip_names(strip):
    """The names of the strip's items as the accessibility bus shows them now."""
    strip.clear_cache()
    names = []
    for i in range(strip.get_child_count()):
        item = strip.get_child_at_index(i)
        if item is not None:
            names.append(item.get_name() or "")
    return names


LAST_SEEN = []


def same_files(shown, files):
    """Whether the strip's names are those files (a name may be shown without extension)."""
    LAST_SEEN[:] = [shown]
    stems = sorted(os.path.splitext(n)[0] for n in shown)
    return len(shown) == len(files) and stems == sorted(os.path.splitext(n)[0] for n in files)


def thumbnail_centre(path, box, colour):
    x0, y0, w, h = box
    view = Image.open(path).convert("RGB").crop((x0, y0, x0 + w, y0 + h))
    px = view.load()
    hits = [(x, y) for y in range(0, view.size[1], 2) for x in range(0, view.size[0] * 2 // 3, 2)
            if all(abs(px[x, y][k] - colour[k]) <= 14 for k in range(3))]
    if len(hits) < 60:
        return None
    return x0 + sum(p[0] for p in hits) // len(hits), y0 + sum(p[1] for p in hits) // len(hits)


def choose_from_pull_down(s, pull_down, downs):
    """Opens the pull-down by a click where it stands and, once its menu is on the screen,
    walks down its items by the arrow key and takes the one reached (the bus does not show
    the items of a pull-down's menu). downs=1 is "All ratings", 4 "★★★ or better"."""
    before = set(s.app_windows())
    s.press(pull_down)
    wait_until(lambda: set(s.app_windows()) - before, 30, "the pull-down's menu", interval=0.1)
    s.key(None, *(["Down"] * downs), "Return")
    wait_until(lambda: not (set(s.app_windows()) - before), 30, "the menu to close", interval=0.1)


def journey():
    require_tools("exiftool")
    count, size = (300, (6000, 4000)) if full_size() else (24, (320, 213))
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, count, size)
        expected = rated_at_least(folder, 3)
        assert 0 < len(expected) < count, expected

        s.launch("-browser", folder)
        browser = s.wait_window("^shoot$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        s.activate(browser)
        box = s.geometry(browser)
        first = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "browser.png")), box, FIRST),
                           120, "the first photo's thumbnail", interval=0.3)
        s.click(*first)
        s.menu(browser, "Image", "Open in Varnel")
        composer = s.wait_window("^Varnel \u23AF IMG_0000\\.jpg$", timeout=120)
        s.activate(composer)

        strip = s.wait_control("^Varnel", name="Pictures")
        try:
            wait_until(lambda: same_files(strip_names(strip), names), 120, "every photo in the strip", interval=0.5)
        except TimeoutError:
            print("the strip showed", LAST_SEEN)
            raise

        pull_down = s.wait_control("^Varnel", name="Filter")
        choose_from_pull_down(s, pull_down, 4)
        wait_until(lambda: same_files(strip_names(strip), expected), 60,
                   "only the photos rated 3 or more in the strip (%d)" % len(expected), interval=0.5)
        pull_down = s.wait_control("^Varnel", name="Filter")
        wait_until(lambda: pull_down.get_description() == "Filter by Rating", 10, "the title \"Filter by Rating\"")

        choose_from_pull_down(s, pull_down, 1)
        wait_until(lambda: same_files(strip_names(strip), names), 60, "every photo again", interval=0.5)
        wait_until(lambda: pull_down.get_description() == "Show All", 10, "the title \"Show All\"")


if __name__ == "__main__":
    main(journey)
