"""The background verifier over a folder of files damaged inside (a fax-coded TIFF and
CALS file, GEM and PCX runs past their lines, junk in an ESRI grid and in plain PNM, a
GIF code beyond its table, a GIF sub-block claiming more bytes than are left, a JPEG tile
shorter than its stream, a DCX cut inside its last page, an MSP checksum that fails, a
PFM width that is no number, a PFM scale of zero, a JPEG 2000 code stream cut, a TIFF entry
count that does not match, a cut ICNS), each made by its format's own writer and then
damaged at a fixed place, beside two sound photos. The store (sqlite3 on its file) calls
each damaged file damaged, with its reason, and the photos sound; View > Filter by
Rating > "Damaged Files" lists exactly the damaged files (AT-SPI), and the verifier's
mark on each listed cell says "Damaged:" and that reason as its tool tip (the tip's
window read on the accessibility bus)."""

import os
import shutil
import sqlite3

from PIL import Image

from browser_damaged_filter_journey import shown_names
from damage_inside_fixtures import make
from disabled_reasons_journey import tool_tips
from image_verifier_journey import store_rows, unpaced_checker
from image_verifier_webp_journey import verify_folder
from journey import Session, extents, is_showing, main, wait_until

# Each file's reason: the damage its reader found, in the reader's words.
REASONS = {
    "checksum.msp": "its data is damaged: its header's checksum does not hold",
    "code.gif": "its data is damaged: its LZW code stream holds a code its table cannot hold",
    "counts.tif": "TIFFFillStrip: Invalid strip byte count 0, strip 14",
    "cut.icns": "its data is damaged: its icns data ends before the picture does",
    "fax.cal": "its data is damaged: its fax-coded data does not decode",
    "fax.tif": "Fax4Decode: Bad code word at line 49 of strip 0 (x 1)",
    "junk.asc": "its data is damaged: a cell of the grid holds no number",
    "junk.ppm": "its data is damaged: its plain text holds no sample where one must be",
    "pages-cut.dcx": "its data is damaged: pages of it are cut short or lost",
    "run.img": "its data is damaged: a solid run goes on past its line's end",
    "run.pcx": "its data is damaged: a run goes on past its scanline's end",
    "tile-short.tif": "its data is damaged: its compressed data does not decode",
    "width.pfm": "its data is damaged: its header's size is not two numbers",
    "cut.jp2": "its data is damaged: its JPEG 2000 code stream does not decode",
    "scale.pfm": "its data is damaged: its header's scale is not a nonzero number",
    "subblock.gif": "the data ends before the image does",
}
SOUND = ("photo1.jpg", "photo2.jpg")
# The red of the verifier's mark on a damaged file's thumbnail.
MARK = (0xe0, 0x30, 0x30)


def close(a, b):
    return all(abs(p - q) <= 6 for p, q in zip(a, b))


def items(s, window):
    """The shown item list's entries."""
    for found in s.controls(window, name="Items", role="list"):
        if extents(found)[2] > 0 and is_showing(found):
            return [c for c in (found.get_child_at_index(i) for i in range(found.get_child_count()))
                    if c is not None and c.get_role_name() == "list item" and extents(c)[2] > 0]
    return []


def reasons_in(store):
    """The stored reasons of the files the store calls damaged (format status 4)."""
    if not os.path.exists(store):
        return {}
    try:
        with sqlite3.connect("file:%s?mode=ro" % store, uri=True, timeout=10) as db:
            return dict(db.execute("SELECT name, damage FROM file_item WHERE isFolder = 0 AND statusFormat = 4"))
    except sqlite3.DatabaseError:
        return {}


def journey():
    with Session(accessibility=True) as s:
        workshop = os.path.join(s.work, "made")
        os.makedirs(workshop)
        damaged = make(workshop)
        assert damaged == sorted(REASONS), damaged
        folder = os.path.join(s.home, "Pictures", "damage")
        os.makedirs(folder)
        for name in damaged:
            shutil.move(os.path.join(workshop, name), folder)
        picture = Image.new("RGB", (320, 240))
        picture.putdata([((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255) for y in range(240) for x in range(320)])
        for i, name in enumerate(SOUND):
            picture.rotate(90 * i).save(os.path.join(folder, name), quality=85)
        listing = sorted(os.listdir(folder))
        store = unpaced_checker(s)

        app, browser = verify_folder(s, folder, listing)

        def misjudged():
            # A file checked with the wrong result is not checked again: the wait ends at
            # once, naming it (a reader that clamped and went on, stored as sound).
            wrong = sorted(r[0] for r in store_rows(store) if r[1] >= 1 and r[2] != (4 if r[0] in REASONS else 2))
            return "the verifier judged %s wrongly (stored results %r)" % (
                wrong, {r[0]: r[2] for r in store_rows(store) if r[0] in wrong}) if wrong else None
        wait_until(lambda: len(store_rows(store)) == len(listing) and all(r[1] >= 1 for r in store_rows(store)), 120,
                   lambda: "every file checked (%d of %d)" % (sum(1 for r in store_rows(store) if r[1] >= 1),
                                                              len(listing)), doomed=misjudged)
        assert misjudged() is None, misjudged()
        reasons = reasons_in(store)
        assert sorted(reasons) == damaged, "stored as damaged: %r" % sorted(reasons)
        unsaid = {n: r for n, r in reasons.items() if r != REASONS[n]}
        assert not unsaid, "reasons that do not name the damage: %r" % unsaid

        s.menu(browser, "View", "Filter by Rating", "Damaged Files")

        def shows_others():
            names = shown_names(s, browser)
            others = sorted(set(names or []) - set(damaged))
            return "the filter lists files that are not damaged: %s" % others if others else None
        wait_until(lambda: shown_names(s, browser) == damaged, 60,
                   lambda: "exactly the damaged files listed (%r)" % shown_names(s, browser), doomed=shows_others)
        # Each listed file's verifier mark (the red dot at its thumbnail's corner, found on
        # the screen) says its reason as its tool tip.
        def marks():
            """Each listed file's name and a point of its mark, once every cell shows one."""
            shot = Image.open(s.screenshot(os.path.join(s.work, "filtered.png"))).convert("RGB")
            found = []
            for item in items(s, browser):
                x, y, w, h = extents(item)
                dot = [(px, py) for py in range(max(y, 0), min(y + h, shot.height))
                       for px in range(max(x, 0), min(x + w, shot.width)) if close(shot.getpixel((px, py)), MARK)]
                if not dot:
                    return None
                found.append((item.get_name(), dot[len(dot) // 2]))
            return found
        for name, (px, py) in wait_until(marks, 30, "a verifier mark in every listed cell"):
            s.run(["xdotool", "mousemove", "--sync", str(px), str(py)])
            tip = wait_until(lambda: [t for t in tool_tips(s) if t] or None, 20,
                             lambda: "a tool tip over %s's mark (tips shown: %s)" % (name, tool_tips(s)), interval=0.1)
            assert tip == ["Damaged: " + REASONS[name]], "%s: the mark's tool tip %r" % (name, tip)
            s.run(["xdotool", "mousemove", "--sync", "1", "1"])
            wait_until(lambda: not tool_tips(s), 20, "the tool tip over %s gone" % name, interval=0.1)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
