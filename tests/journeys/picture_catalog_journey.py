"""A picture catalogue from the browser, as a user makes one of a folder of camera JPEGs:
with 800 x 600 PNG pages and 100 x 100 thumbnails without captions kept in the
preferences, File > Catalog > Picture Catalog..., its options confirmed, the folder
panel "Select a Folder : Destination Catalog" answered with an empty folder, and the run
on the progress listener.
The folder then holds one page per 35 photos (7 x 5 cells of 114 x 120), `identify` gives
800 x 600 for each, and Pillow finds every thumbnail where the cell's rectangle says
(within a pixel), the cells after the last photo left empty."""

import math
import os
import plistlib
import re
import subprocess

from PIL import Image

import photos
from journey import Session, fill_folder_panel, full_size, main, require_tools, wait_until

PANEL = "^Select a Folder : Destination Catalog$"
PAGE, CELL, COLUMNS, ROWS = (800, 600), (114, 120), 7, 5


def thumbnail_box(cell, size):
    """The thumbnail's rectangle (left, top, right, bottom from the top left) of a picture
    of the size in the cell: centred across, centred down with no caption lines."""
    w, h = size
    row, column = divmod(cell, COLUMNS)
    x = column * CELL[0] + (CELL[0] - w) // 2
    bottom = PAGE[1] - (row * CELL[1] + (CELL[1] - 2 - h) * 0.5 + h)
    top = PAGE[1] - (bottom + h)
    return (x, int(top), x + w, int(top) + h)


def found_box(page, cell):
    """Where the cell's picture lies on the black page: the bounding box of the bright
    pixels inside the cell (the photos are saturated everywhere)."""
    row, column = divmod(cell, COLUMNS)
    left, top = column * CELL[0], row * CELL[1]
    part = page.crop((left, top, left + CELL[0], top + CELL[1])).convert("L").point(lambda v: 255 if v > 20 else 0)
    box = part.getbbox()
    return None if box is None else (box[0] + left, box[1] + top, box[2] + left, box[3] + top)


def journey():
    require_tools("identify")
    count = 300 if full_size() else 14
    size = (1600, 1200) if full_size() else (640, 480)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        photos.camera_folder(folder, count, size, distinct=6)
        target = os.path.join(s.home, "Catalogue")
        os.makedirs(target)

        # A first start writes the preferences file; the catalogue's page is set in it
        # as the options dialog would keep it.
        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        photos.quit_program(s, browser, app)
        prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        with open(prefs, "rb") as f:
            kept = plistlib.load(f)
        kept.update({"catalog width": 800, "catalog height": 600, "catalog html thumb width": 100,
                     "catalog html thumb height": 100, "catalog show name": 0, "catalog show size": 0,
                     "catalog show filesize": 0, "catalog show creation date": 0,
                     "catalog show modification date": 0, "catalog with iptc caption": 0,
                     "ODKatalogFileFormatIndex": 26, "ODKatalogDestFormatNameStr": "Sheet"})
        with open(prefs, "wb") as f:
            plistlib.dump(kept, f)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        # Nothing selected: the shown folder is catalogued.
        s.menu(browser, "File", "Catalog", "Picture Catalog\u2026")
        # The catalogue's options come first; they are confirmed as they stand.
        options = s.wait_window("^Picture Catalog$")
        s.key(options, "Return")
        s.wait_no_window("^Picture Catalog$")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, PANEL, target)

        per_page = COLUMNS * ROWS
        pages = math.ceil(count / per_page)
        expected = ["Sheet%03d.png" % k for k in range(1, pages + 1)] if pages > 1 else ["Sheet.png"]

        def done():
            # Every page there and whole: a page being written does not decode yet.
            try:
                for p in expected:
                    with Image.open(os.path.join(target, p)) as im:
                        im.load()
            except (OSError, SyntaxError):
                return False
            return True
        wait_until(done, 900 if full_size() else 300, "%d catalogue pages" % pages, interval=1.0)
        made = sorted(n for n in os.listdir(target) if re.fullmatch(r"Sheet\d*\.png", n))
        assert made == expected, "pages: %s" % made

        # 4:3 photos in a 100 x 100 box: 100 x 75 thumbnails.
        thumb = (100, 75)
        for number, name in enumerate(expected):
            path = os.path.join(target, name)
            shown = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                                   text=True).stdout.strip()
            assert shown == "800 600", "%s is %s" % (name, shown)
            with Image.open(path) as im:
                page = im.convert("RGB")
            on_page = min(per_page, count - number * per_page)
            for cell in range(per_page):
                box = found_box(page, cell)
                if cell >= on_page:
                    assert box is None, "%s: cell %d is not empty (%s)" % (name, cell, box)
                    continue
                want = thumbnail_box(cell, thumb)
                assert box is not None and all(abs(a - b) <= 1 for a, b in zip(box, want)), \
                    "%s: cell %d at %s, not %s" % (name, cell, box, want)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
