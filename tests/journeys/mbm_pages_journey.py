"""File > Open of a PSION 5 MBM file of three bitmaps opens the first with the page field
at "1 of 3"; the third chosen by its number in the page field shows "3 of 3" and the third
bitmap (its colour and size found on the screen), and Save As PNG writes the pages as
"mbm pages 0000n.png": Pillow reads each one's size and pixels as its bitmap's, the marked
corners included. A RISC OS sprite area of three sprites goes the same way. The files are
written from the formats' layouts by the fixture writer of the handheld readers' tests;
small bitmaps serve."""

import os
import sys

from journey import (Session, choose_page, idle_before, main, open_through_file_menu, page_field, picture_of, save_pages_as,
                     shows_block, text, wait_until)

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
            win = open_through_file_menu(s, menu_window, source, "^" + name.replace(".", r"\."))
            menu_window = win

            wait_until(lambda: text(page_field(s, win)) == "1 of 3", 30, "the page field to show 1 of 3")

            # The page field takes the number typed into it.
            choose_page(s, win, 3, 3)

            wait_until(lambda: shows_block(s, win, (30, 30, 200), 64, 36), 30,
                       "the third bitmap (blue, 64 x 36) on the screen")

            # Save As of a file of pages writes each page as "name 0000n"; the first is read
            # again from the file.
            kind = name.split(".")[1]
            save_pages_as(s, win, kind + " pages.png")
            first = os.path.join(s.work, kind + " pages 00001.png")
            first_saved = lambda: picture_of(first) and not s.windows("^Save As$")  # noqa: E731
            wait_until(first_saved, 60, "the first page saved", doomed=idle_before(s, first_saved, "the first page"))
            # Every page is its own bitmap (the pages after the first were once read again from
            # the file just written, which holds one page, and came out as page 1).
            for number, want in enumerate(bitmaps, 1):
                path = os.path.join(s.work, kind + " pages %05d.png" % number)
                wait_until(lambda: picture_of(path), 30, "page %d saved" % number,
                           doomed=idle_before(s, lambda: picture_of(path), "page %d" % number))
                rgb = picture_of(path)
                assert rgb.size == (len(want[0]), len(want)), (number, rgb.size)
                wrong = [(x, y) for y in range(len(want)) for x in range(len(want[0]))
                         if rgb.getpixel((x, y)) != want[y][x]]
                assert not wrong, "page %d: pixels unlike its bitmap at %s" % (number, wrong[:5])


if __name__ == "__main__":
    main(journey)
