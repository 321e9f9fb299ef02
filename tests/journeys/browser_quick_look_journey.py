"""Quick look from the browser: Space opens the floating panel centred at half the
screen's size, showing the selected photo fitted; + zooms it past the panel's edges;
the arrow keys typed in the browser move the panel on to the next file (never left on
the one before), also while a large picture is still loading behind a spinner; Escape
closes the panel. A damaged file shows "No Preview..." rather than a picture. With the
preference "Full-screen preview" switched on in the real Preferences window, Space on the
first photo opens the "Full Screen Preview" window over the whole screen, showing that
photo (not the second); Right moves it on to the second photo and Escape closes it."""

import math
import os

from PIL import Image, ImageStat

from browser_preview_picture_journey import (browse_and_select_first, COLOURS, MARKS, photo, photo_folder,
                                             picture_error, thumbnail_centre)
from journey import Session, extents, full_size, is_checked, is_showing, main, wait_until
from preferences_sections_journey import PAGES, find_switch, open_preferences


def column_colour(shot, box, x):
    """The mean colour of one column of the box, a little inside its top and bottom."""
    bx, by, bw, bh = box
    column = Image.open(shot).convert("RGB").crop((bx + x, by + bh // 4, bx + x + 1, by + 3 * bh // 4))
    return tuple(int(v) for v in ImageStat.Stat(column).mean)


def near(a, b, tolerance=24):
    return all(abs(a[k] - b[k]) <= tolerance for k in range(3))


STEPS = [1, 5, 10, 15, 20, 25, 33, 50, 66, 75, 85, 100, 125, 150, 200, 300, 400, 500, 1000, 1500, 2400, 3200, 5000]


def next_step(percent):
    """The zoom step above a percentage (rounded up first), as the zoom keys take it."""
    p = math.ceil(percent)
    return next(step for step in STEPS if step > p)


def widest_run(shot, box, colour):
    """The most pixels of the colour in one row of the box."""
    x, y, w, h = box
    view = Image.open(shot).convert("RGB").crop((x, y, x + w, y + h))
    px = view.load()
    return max(sum(1 for i in range(w) if near(px[i, j], colour, 12)) for j in range(0, h, 2))


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    big = (10000, 6000) if full_size() else (2000, 1200)
    with Session(width=1440, height=900, accessibility=True) as s:
        folder, originals = photo_folder(s, size)
        # A large picture that takes a while to load, and a JPEG cut off after its header.
        photo(big, (90, 150, 60), (250, 250, 250)).save(os.path.join(folder, "P02.png"), compress_level=1)
        with open(os.path.join(folder, "P00.jpg"), "rb") as f:
            head = f.read(600)
        with open(os.path.join(folder, "P03.jpg"), "wb") as f:
            f.write(head)

        app, browser, shots = browse_and_select_first(s, folder, COLOURS[0])

        s.key(browser, "space")
        panel = s.wait_window("^P00\\.jpg$")
        assert s.geometry(panel) == (360, 225, 720, 450), s.geometry(panel)
        picture = s.wait_control("^P00\\.jpg$", name="Quick Look Picture")
        view = extents(picture)

        def shows(index):
            return picture_error(s.screenshot(os.path.join(shots, "panel.png")), view, originals[index]) <= 3

        wait_until(lambda: shows(0), 60, "the first photo in the panel")
        # Fitted, the panel's sides show its dark backdrop; one step up (around the middle),
        # the photo covers them and its light block is drawn at that step's scale.
        shot = s.screenshot(os.path.join(shots, "fitted.png"))
        backdrop = column_colour(shot, view, 2)
        assert not near(backdrop, COLOURS[0]), "the fitted photo already fills the panel"
        fitted_width = min(view[2], view[3] * size[0] / size[1])
        step = next_step(fitted_width * 100.0 / size[0])
        s.key(browser, "plus")
        zoomed = os.path.join(shots, "zoomed.png")
        wait_until(lambda: not near(column_colour(s.screenshot(zoomed), view, 2), backdrop),
                   30, "the zoomed photo reaching the panel's left edge")
        block = size[0] * 4 // 10 * step / 100.0
        assert abs(widest_run(zoomed, view, MARKS[0]) - block) <= 4, (widest_run(zoomed, view, MARKS[0]), block)

        # The arrow key in the browser moves the panel on; the first photo never comes back.
        s.key(browser, "Right")
        s.wait_title(panel, "^P01\\.jpg$")
        wait_until(lambda: shows(1), 60, "the second photo in the panel")
        assert not shows(0), "the panel still shows the first photo"

        # The large picture shows the spinner while it loads; the browser still answers keys.
        s.key(browser, "Right")
        s.wait_title(panel, "^P02\\.png$")
        spinner = s.control("^P02\\.png$", name="Loading")
        s.key(browser, "Right")
        s.wait_title(panel, "^P03\\.jpg$", timeout=10)
        assert spinner is not None, "no spinner while the large picture loaded"
        # The cut-off JPEG shows no picture of its own: neither photo shows in the panel.
        wait_until(lambda: s.control("^P03\\.jpg$", name="Loading") is None
                   or not is_showing(s.control("^P03\\.jpg$", name="Loading")), 60, "the damaged file's load to end")
        assert not shows(0) and not shows(1), "a damaged file showed another file's picture"

        s.key(browser, "Escape")
        s.wait_no_window("^P03\\.jpg$")

        # The full-screen preview, switched on in the Preferences window.
        open_preferences(s, browser)
        switch = find_switch(s, "Full-screen preview")
        s.press(switch)
        wait_until(lambda: is_checked(switch), 10, "the full-screen preview switched on")
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)
        s.activate(browser)
        first = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "screen.png")),
                                                    s.geometry(browser), COLOURS[0]), 30, "the first thumbnail")
        s.click(*first, keys_follow=True)
        s.key(browser, "space")
        full = s.wait_window("^Full Screen Preview$")
        assert s.geometry(full) == (0, 0, 1440, 900), "the full-screen preview covers %s" % (s.geometry(full),)
        whole = (0, 0, 1440, 900)

        def full_shows(index):
            return picture_error(s.screenshot(os.path.join(shots, "full.png")), whole, originals[index]) <= 3
        wait_until(lambda: full_shows(0), 60, "the first photo in the full-screen preview",
                   doomed=lambda: full_shows(1) and "it shows the second photo")
        s.key(full, "Right")
        wait_until(lambda: full_shows(1), 20, "the second photo after Right",
                   doomed=lambda: not s.windows("^Full Screen Preview$") and "the preview closed")
        s.key(full, "Escape")
        s.wait_no_window("^Full Screen Preview$")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
