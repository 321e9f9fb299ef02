"""What a browser cell and the preview pane tell a user about a tagged photo: with the
rating shown under the thumbnails, a long camera name wraps onto two lines (its yellow
label twice as tall as a short name's) and its three stars stand under it, read from the
screen with Pillow; the pane's Label combo says Yellow for XMP:Label Yellow (AT-SPI), the
IPTC section lists the caption and keywords ExifTool wrote into the XMP alone, and a click
on one photo of a selection of all selects it alone."""

import os
import plistlib
import subprocess

from PIL import Image

from journey import Session, main, require_tools, text, wait_until
from browser_preview_tabs_journey import pane_tabs, show_tab, tab_titles

LONG = "20240131_235959_trip_001.jpg"
COLOURS = {LONG: (40, 90, 160), "short.jpg": (40, 150, 100), "plain.jpg": (150, 60, 60)}


def picture_box(view, colour):
    """(left, top, right, bottom) of the thumbnail painted in the colour, or None (every
    second pixel of every second row looked at)."""
    import numpy as np
    every_other = np.asarray(view, dtype=np.int16)[::2, ::2]
    ys, xs = np.nonzero((np.abs(every_other - np.array(colour, dtype=np.int16)) <= 12).all(axis=2))
    if len(xs) < 100:
        return None
    return 2 * int(xs.min()), 2 * int(ys.min()), 2 * int(xs.max()), 2 * int(ys.max())


def yellow(p):
    return p[0] > 190 and p[1] > 170 and p[2] < 140


def under_picture(view, box):
    """The yellow label's height under the thumbnail and the dark marks in the rows just
    below it (the stars): (label height, runs of dark pixels across the first dark row)."""
    px = view.load()
    left, right = box[0], box[2] + 1
    rows = [y for y in range(box[3] + 1, min(view.size[1], box[3] + 120))
            if sum(1 for x in range(left, right) if yellow(px[x, y])) >= 6]
    if not rows:
        return 0, 0
    label_bottom = max(rows)
    height = label_bottom - min(rows) + 1
    # Below the label: the title's descenders, a blank row, then the stars.
    inked = [any(sum(px[x, y]) < 300 for x in range(left, right))
             for y in range(label_bottom + 1, min(view.size[1], label_bottom + 24))]
    start = next((i for i in range(1, len(inked)) if inked[i] and not inked[i - 1]), None)
    if start is not None:
        # The columns the marks cover over the 12 rows of a star, and their runs.
        band = range(label_bottom + 1 + start, min(view.size[1], label_bottom + 13 + start))
        dark = [any(sum(px[x, r]) < 300 for r in band) for x in range(left, right)]
        return height, sum(1 for i, d in enumerate(dark) if d and (i == 0 or not dark[i - 1]))
    return height, 0


def journey():
    require_tools("exiftool")
    size = (400, 300)  # the cells' drawing, not the decoding, is looked at
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "cells")
        os.makedirs(folder)
        for name, colour in COLOURS.items():
            Image.new("RGB", size, colour).save(os.path.join(folder, name), quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:Rating=3", "-XMP:Label=Yellow",
                        "-XMP:Description=Harbour at dawn", "-XMP:Subject=boats", "-XMP:Subject=sea",
                        os.path.join(folder, LONG)], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:Label=Yellow",
                        os.path.join(folder, "short.jpg")], check=True)
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODBrowserThumbnailShouldShowRating": True}, f)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^cells$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.settled_geometry(browser)

        def cells():
            x0, y0, w, h = box
            view = Image.open(s.screenshot(os.path.join(shots, "cells.png"))).convert("RGB")
            view = view.crop((x0, y0, x0 + w, y0 + h))
            boxes = {n: picture_box(view, c) for n, c in COLOURS.items()}
            if None in boxes.values():
                return None
            found = {n: under_picture(view, b) for n, b in boxes.items() if n != "plain.jpg"}
            if found[LONG][1] != 3 or found["short.jpg"][0] == 0:
                return None
            return boxes, found

        boxes, found = wait_until(cells, 60, "the long name's three stars and both labels")
        long_label, short_label = found[LONG][0], found["short.jpg"][0]
        assert long_label >= 1.7 * short_label, "the long name is not on two lines: label %d px against %d px" % (
            long_label, short_label)
        assert found["short.jpg"][1] == 0, "stars under the unrated photo"

        # The pane of the long-named photo.
        x0, y0 = box[0], box[1]
        picture = boxes[LONG]
        at = (x0 + (picture[0] + picture[2]) // 2, y0 + (picture[1] + picture[3]) // 2)
        s.click(*at)
        if not pane_tabs(s, "^cells$"):
            s.press(s.wait_control("^cells$", name="Preview", role="check box"))
        wait_until(lambda: tab_titles(s, "^cells$"), 30, "the pane's tabs")
        s.press(s.wait_control("^cells$", name="Image", role="page tab"))
        # A combo box is named by the entry it shows; its description says whose it is.
        def label_shown():
            combos = [c for c in s.controls("^cells$", role="combo box") if c.get_description() == "Label of " + LONG]
            return combos[0].get_name() if combos else None
        wait_until(lambda: label_shown() == "Yellow", 30, "the label combo to say Yellow")
        show_tab(s, "^cells$", "IPTC", "i")
        s.press(s.wait_control("^cells$", name="IPTC", role="page tab"))
        iptc = s.wait_control("^cells$", name="IPTC of " + LONG.replace(".", r"\."))
        wait_until(lambda: all(w in (text(iptc) or "") for w in ("Harbour at dawn", "boats", "sea")), 30,
                   "the XMP caption and keywords in the IPTC section")

        # A click on one photo of a selection of all selects it alone (the first click
        # brings the keys back to the thumbnails).
        s.click(*at, keys_follow=True)
        s.key(browser, "ctrl+a")
        s.wait_control("^cells$", name=r"Items .*\(#3\) selected of 3 items", role="label")
        s.click(*at)
        s.wait_control("^cells$", name="Item 1 selected of 3 items", role="label")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
