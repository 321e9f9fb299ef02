"""File > Open of a PSION 5 MBM file of three bitmaps opens the first with the page field
at "1 of 3"; the third chosen by its number in the page field shows "3 of 3" and the third
bitmap (its colour and size found on the screen), and Save As PNG writes the pages as
"mbm pages 0000n.png": Pillow reads each one's size and pixels as its bitmap's, the marked
corners included. A RISC OS sprite area of three sprites goes the same way. The files are
written from the formats' layouts by the fixture writer of the handheld readers' tests;
small bitmaps serve."""

import os
import sys

from journey import Session, fill_folder_panel, main, text, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Backend", "Formats", "Minor",
                                "Handheld"))
import handheld_fixtures as fixtures  # noqa: E402


def picture(width, height, colour):
    """Rows of a flat colour with a white top left corner and a black bottom right one."""
    rows = [[colour] * width for _ in range(height)]
    for y in range(3):
        for x in range(4):
            rows[y][x] = (255, 255, 255)
            rows[height - 1 - y][width - 1 - x] = (0, 0, 0)
    return rows


def section(rows):
    """A 24-bit bitmap: triples at the start of rows of 4 bytes a pixel."""
    width, height = len(rows[0]), len(rows)
    data = b"".join(bytes(sum((list(p) for p in r), [])).ljust(4 * width, b"\0") for r in rows)
    return fixtures.section(width, height, 24, [], 0, data)


def journey():
    from PIL import Image
    bitmaps = [picture(40, 30, (200, 30, 30)), picture(50, 20, (30, 200, 30)), picture(64, 36, (30, 30, 200))]
    files = [("three.mbm", fixtures.mbm([section(b) for b in bitmaps])), ("three.ff9", fixtures.sprite_area(bitmaps))]
    with Session(accessibility=True) as s:
        s.launch()
        # The second file is opened from the first one's window, whose menu bar takes over.
        menu_window = s.wait_window("^Ordalith$")
        for name, contents in files:
            source = os.path.join(s.work, name)
            with open(source, "wb") as f:
                f.write(contents)
            s.activate(menu_window)
            s.menu(menu_window, "File", "Open\u2026")
            opener = s.wait_window("^Open$")
            fill_folder_panel(s, opener, "^Open$", source)
            win = s.wait_window("^" + name.replace(".", r"\."), timeout=120)
            menu_window = win

            def page_text():
                # Asked again each time: the bottom bar's fields are made anew as the window settles.
                for field in s.controls(win, role="text"):
                    if " of " in (text(field) or ""):
                        return text(field)
                return None
            wait_until(lambda: page_text() == "1 of 3", 30, "the page field to show 1 of 3")

            # The page field takes the number typed into it.
            field = next(f for f in s.controls(win, role="text") if " of " in (text(f) or ""))
            s.press(field)
            s.key(win, "ctrl+a")
            s.type(win, "3")
            s.key(win, "Return")
            wait_until(lambda: page_text() == "3 of 3", 30, "the page field to show 3 of 3")

            def shows(colour, width, height):
                """Whether the window shows a block of the colour of about the bitmap's size."""
                import numpy
                shot = numpy.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB"))
                ys, xs = numpy.nonzero(numpy.all(numpy.abs(shot.astype(int) - colour) <= 6, axis=2))
                return len(xs) > 0 and abs(xs.max() - xs.min() + 1 - width) <= 2 and abs(ys.max() - ys.min() + 1 - height) <= 2
            wait_until(lambda: shows((30, 30, 200), 64, 36), 30, "the third bitmap (blue, 64 x 36) on the screen")

            # Save As of a file of pages writes each page as "name 0000n"; the first is read
            # again from the file.
            s.key(win, "ctrl+shift+s")
            panel = s.wait_window("^Save As$")
            s.key(panel, "ctrl+a")
            s.type(panel, name.split(".")[1] + " pages.png")
            s.key(panel, "Return")
            first = os.path.join(s.work, name.split(".")[1] + " pages 00001.png")

            def picture_of(path):
                try:
                    with Image.open(path) as im:
                        return im.convert("RGB")
                except OSError:
                    return None
            wait_until(lambda: picture_of(first) and not s.windows("^Save As$"), 60, "the first page saved")
            # Every page is its own bitmap (the pages after the first were once read again from
            # the file just written, which holds one page, and came out as page 1).
            for number, want in enumerate(bitmaps, 1):
                path = os.path.join(s.work, name.split(".")[1] + " pages %05d.png" % number)
                wait_until(lambda: picture_of(path), 30, "page %d saved" % number)
                rgb = picture_of(path)
                assert rgb.size == (len(want[0]), len(want)), (number, rgb.size)
                wrong = [(x, y) for y in range(len(want)) for x in range(len(want[0])) if rgb.getpixel((x, y)) != want[y][x]]
                assert not wrong, "page %d: pixels unlike its bitmap at %s" % (number, wrong[:5])


if __name__ == "__main__":
    main(journey)
