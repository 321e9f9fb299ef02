"""Texts a user reads whole in the browser, however narrow their place: with a photo and
a damaged file selected, the preview pane's two columns show the photo's values a word a
line at most, never a letter a line (every text line of its Image Data column starts at
the column's left, none runs out at its right edge, read from the screen with Pillow),
and the damaged file's "Unable to load the image" stands whole inside its column. In the
list view a row's information (AT-SPI) shows the modification date whole: the year and
the minute `stat` gives, with no ellipsis."""

import os
import time

from PIL import Image

from journey import Session, extents, main, wait_until
from browser_preview_picture_journey import thumbnail_centre
from browser_preview_tabs_journey import open_pane

PHOTO = "harbour_at_dawn_2024.jpg"
BROKEN = "broken.jpg"
BLUE = (40, 90, 160)


def ink(px, x, y):
    return sum(px[x, y][:3]) < 330


def text_bands(shot, box):
    """The rows of text in the box: (top, bottom, leftmost ink, rightmost ink) relative to
    the box's left."""
    x0, y0, w, h = box
    view = shot.crop((x0, y0, x0 + w, y0 + h)).convert("RGB")
    px = view.load()
    bands, start, left, right = [], None, w, -1
    for y in range(h):
        xs = [x for x in range(w) if ink(px, x, y)]
        if xs:
            start = y if start is None else start
            left, right = min(left, xs[0]), max(right, xs[-1])
        elif start is not None:
            bands.append((start, y - 1, left, right))
            start, left, right = None, w, -1
    if start is not None:
        bands.append((start, h - 1, left, right))
    # A line's underscores may stand a blank row below its letters.
    merged = []
    for b in bands:
        if merged and b[0] - merged[-1][1] <= 3 and b[1] - b[0] <= 2:
            top, _, left, right = merged[-1]
            merged[-1] = (top, b[1], min(left, b[2]), max(right, b[3]))
        else:
            merged.append(b)
    return merged


def marks_on_gradient(shot, box):
    """The points of the box darker than their row's background (the view's gradient
    runs down it, so each row's commonest colour is its background)."""
    x0, y0, w, h = box
    view = shot.crop((x0, y0, x0 + w, y0 + h)).convert("RGB")
    px = view.load()
    found = []
    for y in range(h):
        row = [px[x, y] for x in range(w)]
        background = max(set(row), key=row.count)
        found += [(x0 + x, y0 + y) for x, p in enumerate(row) if sum(background) - sum(p) > 24]
    return found


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "texts")
        os.makedirs(folder)
        Image.new("RGB", (600, 400), BLUE).save(os.path.join(folder, PHOTO), quality=90)
        with open(os.path.join(folder, BROKEN), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0\x00\x10JFIF" + b"\x00" * 200)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^texts$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.settled_geometry(browser)
        at = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "grid.png")), box, BLUE), 60,
                        "the photo's thumbnail")
        s.click(*at, keys_follow=True)
        s.key(browser, "ctrl+a")
        s.wait_control("^texts$", name=r"Items .*\(#2\) selected of 2 items", role="label")
        open_pane(s, "^texts$")

        data = s.wait_control("^texts$", name="Image Data of " + PHOTO.replace(".", r"\."), role="label")
        error = s.wait_control("^texts$", name="Load Error of " + BROKEN.replace(".", r"\."))

        def columns_drawn():
            d, e = extents(data), extents(error)
            if d[2] < 40 or e[2] < 40:
                return None
            shot = Image.open(s.screenshot(os.path.join(shots, "pane.png")))
            bands = text_bands(shot, d)
            message = marks_on_gradient(shot, e)
            return (d, bands, e, message) if len(bands) >= 11 and len(message) > 200 else None

        d, bands, e, message = wait_until(columns_drawn, 60, "the pane's Image Data and load-error texts")
        late = [b for b in bands if b[2] > d[2] // 3]
        assert not late, "text lines of the %d px Image Data column start right of its first third " \
                         "(a value a letter a line): %s" % (d[2], late)
        edge = [b for b in bands if b[3] >= d[2] - 2]
        assert not edge, "text runs out at the Image Data column's right edge: %s" % edge
        xs = [x for x, _ in message]
        assert min(xs) >= e[0] + 2 and max(xs) <= e[0] + e[2] - 3, \
            "the load-error message is cut by its %d px column (its ink spans x %d to %d of %d to %d)" % (
                e[2], min(xs), max(xs), e[0], e[0] + e[2])

        # The list view: the photo's row tells its modification date whole.
        s.press(s.wait_control("^texts$", name="List", role="check box"))
        modified = time.localtime(os.stat(os.path.join(folder, PHOTO)).st_mtime)

        def date_line():
            rows = [c for c in s.controls("^texts$", name=PHOTO.replace(".", r"\."), role="list item")]
            for row in rows:
                for line in (row.get_description() or "").split("\n"):
                    if line.startswith("Date Modified:"):
                        return line
            return None

        line = wait_until(date_line, 30, "the photo's row's modification date")
        assert "\u2026" not in line and time.strftime("%Y", modified) in line and \
            time.strftime(":%M", modified) in line, "the list's modification date is not whole: %r" % line

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
