"""The collage window, with the collage maker switched on (-ODEnableCollageMaker YES):
File > New Collage; four camera JPEGs dropped from another program (an XDND drag source,
as a file manager is one) onto the image list, then dragged by the mouse from the list
onto the page beside the slides, where each becomes a new slide. Saved as a package,
plistlib reads its "collage.data": four more slides than the six empty ones, holding the
four photos. A slide dragged by the mouse moves by the drag in page units; Delete on
another takes it out (saved again: one slide fewer, its photo gone from "resources").
The Layout tab's Mosaic button re-lays the slides; a right click on a slide offers
"Divide Vertically", which adds an empty slide, and Ctrl+Z takes it back. Make Collage
renders the page into an image window titled after the collage; saved as PNG, Pillow
finds the page's pixel size and the photos still in the collage, not the deleted one.
Then Image Settings' resolution set to 900 ppi keeps the page's pixels, a size of no
preset, which the Canvas tab shows as the page and as the user-defined size; "ISO A4
Portrait" from the tab's page presets makes the page A4 at 900 ppi while the user-defined
size stays. The browser, beside the collage window, goes into a folder of 300 camera
photos: 30 selected there and dragged onto the image list are listed only; 270, the 30
among them, dragged onto that page add 270 slides (the list gains the 240 it did not hold,
the folder keeps its files) and make a job long enough for its progress window: Stop,
clicked there, ends it with no new image window and no "Finished creating Collage"
notice (heard on the session bus); the next Make Collage, on the user-defined page
again, opens one window and one notice more, its PNG holding the camera photos."""

import os
import plistlib
import re
import subprocess
import sys
import time

from collage_document_journey import save_package, steady_canvas
from photos import browser_entry, camera_folder, double_click
from journey import (Session, drag_with_pointer, extents, full_size, idle_before, is_enabled, main, press_drag,
                     replace_text, require_tools, save_as, serve_on_session_bus, text, wait_until)
from quick_convert_journey import NOTIFICATION_SERVER

HERE = os.path.dirname(os.path.abspath(__file__))
COLOURS = [(220, 30, 30), (30, 180, 50), (30, 60, 220), (230, 200, 30)]


def camera_photo(path, size, colour):
    from PIL import Image
    Image.new("RGB", size, colour).save(path, quality=92)


def collage_data(package):
    """The slides of a saved package: (x, y, w, h, picture file name or None) each."""
    with open(os.path.join(package, "collage.data"), "rb") as f:
        archive = plistlib.load(f)
    objects = archive["$objects"]

    def deref(value):
        return objects[value.data] if isinstance(value, plistlib.UID) else value

    top = archive["$top"]
    elements = [deref(e) for e in deref(top["elements"])["NS.objects"]]
    slides = []
    for e in elements:
        picture = None
        if "imageRL" in e and deref(e["imageRL"]) != "$null":
            location = deref(e["imageRL"])
            picture = deref(location.get("resourceID")) if "resourceID" in location else None
        slides.append((deref(e["x"]), deref(e["y"]), deref(e["w"]), deref(e["h"]), picture))
    return slides


def colour_mask(image, colour):
    import numpy as np
    return np.abs(image - np.array(colour)).sum(-1) <= 30


def _run_around(line, at):
    """The middle of the run of true values of the line that holds index at."""
    start = at
    while start > 0 and line[start - 1]:
        start -= 1
    end = at
    while end + 1 < len(line) and line[end + 1]:
        end += 1
    return (start + end) // 2


def point_of(mask):
    """A pixel far inside the mask: on the middle row of its pixels, the middle of the
    longest run of that row, then the middle of the column's run through it (the middle
    of a slide's picture). A pixel at a slide's edge is no place to press: the slide's
    own hit test, in page units, may put it outside, beside the slide."""
    import numpy as np
    ys, xs = np.nonzero(mask)
    assert len(xs), "nothing of the colour on the screen"
    row = int(ys[len(ys) // 2])
    line = mask[row]
    runs = []
    x = 0
    while x < len(line):
        if line[x]:
            end = x
            while end + 1 < len(line) and line[end + 1]:
                end += 1
            runs.append((end - x, x))
            x = end + 1
        else:
            x += 1
    x = _run_around(line, max(runs)[1])
    return x, _run_around(mask[:, x], row)


def grid_cell(s, browser, name):
    """The browser grid's cell of the named file where the grid shows it whole, or None."""
    for grid in s.controls(browser, name="Items", role="list"):
        gx, gy, gw, gh = extents(grid)
        for i in range(grid.get_child_count()):
            c = grid.get_child_at_index(i)
            if c is None or c.get_name() != name:
                continue
            x, y, w, h = extents(c)
            if w > 0 and gx <= x and x + w <= gx + gw and gy <= y and y + h <= gy + gh:
                return c
    return None


def children(control):
    return [control.get_child_at_index(k) for k in range(control.get_child_count())
            if control.get_child_at_index(k) is not None]


def free_point(screen):
    """A pixel of the canvas's picture at least 16 pixels from any slide and 20 from its
    edges (slides are drawn grey or with their photo; the page is white)."""
    import numpy as np
    inside = np.zeros(screen.shape[:2], bool)
    inside[20:-20, 20:-20] = True
    white = screen.min(-1) >= 250
    near = ~white
    for shift in (8, 16):
        for dy, dx in ((shift, 0), (-shift, 0), (0, shift), (0, -shift), (shift, shift), (-shift, -shift)):
            near = near | np.roll(np.roll(~white, dy, 0), dx, 1)
    ys, xs = np.nonzero(white & ~near & inside)
    assert len(xs), "no free place on the page"
    k = len(xs) // 2
    return int(xs[k]), int(ys[k])


def vertical_gap(screen, area):
    """The middle of a white run between two cells on a row of the area, white also 3
    rows above and below: a point on a vertical divider."""
    ax, ay, aw, ah = area
    white = screen.min(-1) >= 250
    for row in range(ay + ah // 2, ay + ah, 7):
        line = white[row, ax:ax + aw]
        k = 0
        while k < aw:
            if line[k] or k == 0:
                k += 1
                continue
            # A cell's right edge: the white run after it up to the next cell.
            end = k + 1
            while end < aw and line[end]:
                end += 1
            if k + 1 < end < aw and 3 <= end - k - 1 <= 60:
                middle = ax + (k + 1 + end) // 2
                if white[row - 3, middle] and white[row + 3, middle]:
                    return middle, row
            k = end
    raise AssertionError("no vertical divider on the page")


def collage_slides(s, win):
    """The slide count the Layout tab shows."""
    from journey import text
    field = s.control(win, name="Number of Slides")
    try:
        return [None] * int(text(field) or 0)
    except ValueError:
        return []


def journey():
    import numpy as np
    require_tools("dbus-monitor", "gdbus")
    size = (4000, 3000) if full_size() else (800, 600)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "trip")
        os.makedirs(folder)
        photos = []
        for i, colour in enumerate(COLOURS):
            path = os.path.join(folder, "IMG_%04d.JPG" % (i + 1))
            camera_photo(path, size, colour)
            photos.append(path)

        # The desktop's notices, heard on the session bus: one "Finished creating Collage"
        # for each page made.
        serve_on_session_bus(s, "org.freedesktop.Notifications", NOTIFICATION_SERVER, "org.freedesktop.Notifications")

        def finished_notices():
            with open(os.path.join(s.dir, "dbus-monitor-org.freedesktop.Notifications.log"), errors="replace") as f:
                return f.read().count('"Finished creating Collage"')

        s.launch("-ODEnableCollageMaker", "YES", "-browser", folder)
        browser = s.wait_window("^trip$")
        s.menu(browser, "File", "New Collage")
        win = s.wait_window("^Untitled")
        s.activate(win)
        canvas = s.wait_control("^Untitled", name="Collage Canvas")
        images = s.wait_control("^Untitled", name="Images", role="list")
        s.press(s.wait_control("^Untitled", name="Layout", role="page tab"))
        s.wait_control("^Untitled", name="Number of Slides")

        # From the file manager onto the image list.
        lx, ly, lw, lh = extents(images)
        for photo in photos:
            code = subprocess.run([sys.executable, os.path.join(HERE, "xdnd_source.py"), str(win),
                                   str(lx + lw // 2), str(ly + lh // 2), photo],
                                  env=s.env(), capture_output=True, timeout=90).returncode
            assert code == 0, "the list refused %s (%d)" % (photo, code)
        wait_until(lambda: images.get_child_count() >= len(photos), 30, "the list to hold the four photos")

        # From the list onto the page beside the slides: a white point of the page far
        # from every slide, looked for again after each drop (the slides are laid anew).
        cx, cy, cw, ch = extents(canvas)
        for i, photo in enumerate(photos):
            px, py = free_point(steady_canvas(s, win, "before-drop-%d.png" % i))
            cell = [c for c in children(images) if c.get_name() == os.path.basename(photo)]
            assert cell, "no list cell for %s" % photo
            bx, by, bw, bh = extents(cell[0])
            drag_with_pointer(s, (bx + bw // 2, by + bh // 2), (cx + px, cy + py), os.path.basename(photo))
            wait_until(lambda: len(collage_slides(s, win)) == 7 + i, 30, "a new slide after drop %d" % (i + 1))
        filled = steady_canvas(s, win, "filled.png")
        assert colour_mask(filled, COLOURS[3]).sum() > 0, "the last photo does not show on top"

        # Saved as a package: ten slides, the four last holding the photos in drop order.
        package = save_package(s, win, os.path.join(folder, "trip.odcollagepkg"))
        slides = collage_data(package)
        assert len(slides) == 10, "the saved collage holds %d slides, expected 10: %r" % (len(slides), slides)
        assert [p for *_, p in slides[6:]] == [os.path.basename(p) for p in photos], \
            "the last four slides hold %r, expected the dropped photos %r" % (
                [p for *_, p in slides[6:]], [os.path.basename(p) for p in photos])
        assert all(p is None for *_, p in slides[:6]), "the first six slides should be empty: %r" % (slides[:6],)

        # A slide dragged by the mouse: the top one under a pixel of its photo.
        moved_colour = COLOURS[3]
        start = point_of(colour_mask(filled, moved_colour))
        page_pixels = (2480, 3507)
        # The page fills the canvas's height less its 15-point margins (portrait A4 in a
        # wider view): page units per screen pixel.
        ratio = page_pixels[1] / (ch - 30)
        press_drag(s, (cx + start[0], cy + start[1]), (cx + start[0] + 60, cy + start[1] + 40))
        wait_until(lambda: s.title(win).endswith("*"), 30, "the edited mark after the move")
        s.key(win, "ctrl+s")
        wait_until(lambda: not s.title(win).endswith("*"), 60, "the move to be saved",
                   doomed=idle_before(s, lambda: not s.title(win).endswith("*"), "the move to be saved"))
        after = collage_data(package)
        before_slide = slides[9]
        moved = after[9]
        dx, dy = moved[0] - before_slide[0], moved[1] - before_slide[1]
        assert abs(dx - 60 * ratio) < 4 * ratio and abs(dy + 40 * ratio) < 4 * ratio, \
            "the drag of 60 x 40 screen pixels (%.0f, %.0f page units, the page's y growing upwards) moved the " \
            "saved slide by (%.0f, %.0f)" % (60 * ratio, -40 * ratio, dx, dy)
        assert moved[2:4] == before_slide[2:4], \
            "the move changed the saved slide's size from %r to %r" % (before_slide[2:4], moved[2:4])

        # Delete on another slide.
        shown = steady_canvas(s, win, "moved.png")
        gone_index = max(range(3), key=lambda k: colour_mask(shown, COLOURS[k]).sum())
        gone = COLOURS[gone_index]
        at = point_of(colour_mask(shown, gone))
        # The window manager may still hold the press (to raise the window) when the key
        # is sent: Delete then reached the program before the click and deleted the slide
        # selected before it (the one moved above).
        s.click(cx + at[0], cy + at[1], keys_follow=True)
        s.activate(win)
        s.key(win, "Delete")
        wait_until(lambda: s.title(win).endswith("*"), 30, "the edited mark after the deletion")
        s.key(win, "ctrl+s")
        wait_until(lambda: not s.title(win).endswith("*"), 60, "the deletion to be saved",
                   doomed=idle_before(s, lambda: not s.title(win).endswith("*"), "the deletion to be saved"))
        after = collage_data(package)
        assert len(after) == 9, "after Delete the saved collage holds %d slides, expected 9: %r" % (len(after), after)
        kept = [p for k, p in enumerate(photos) if k != gone_index]
        assert os.path.basename(photos[gone_index]) not in [p for *_, p in after], \
            "the deleted slide's photo %s is still saved: %r" % (os.path.basename(photos[gone_index]), after)
        members = sorted(os.listdir(os.path.join(package, "resources")))
        assert members == sorted(os.path.basename(p) for p in kept), \
            "the package holds %r, expected %r" % (members, sorted(os.path.basename(p) for p in kept))
        visible = [c for c in COLOURS if c != gone and colour_mask(steady_canvas(s, win, "deleted.png"), c).sum() > 200]

        # Mosaic: the slides are laid as cells. A right click on a slide, "Divide
        # Vertically" (the first entry): one slide more; Ctrl+Z takes it back.
        s.press(s.wait_control("^trip", name="Mosaic"))
        wait_until(lambda: s.title(win).endswith("*"), 30, "the edited mark after the layout change")
        mosaic = steady_canvas(s, win, "mosaic.png")
        target = point_of(colour_mask(mosaic, visible[0]))
        shown_windows = set(s.app_windows())
        # The menu opens on the press: the button is let go once it shows (a loaded program
        # that read the press and its release in one go opened none).
        s.hold_at(cx + target[0], cy + target[1], lambda: set(s.app_windows()) - shown_windows,
                  "the slide's context menu", 20, button=3)
        s.key(None, "Down", "Return")
        wait_until(lambda: len(collage_slides(s, win)) == 10, 30, "the divided slide's new neighbour")
        s.key(win, "ctrl+z")
        wait_until(lambda: len(collage_slides(s, win)) == 9, 30, "the division undone")

        # A divider dragged: a vertical white gap between two cells moved 40 pixels right,
        # one "Divider Position" step.
        mosaic = steady_canvas(s, win, "mosaic-undone.png")
        page_width = page_pixels[0] / ratio
        page_left = (cw - page_width) / 2
        gap = vertical_gap(mosaic, (int(page_left) + 30, 30, int(page_width) - 60, ch - 60))
        press_drag(s, (cx + gap[0], cy + gap[1]), (cx + gap[0] + 40, cy + gap[1]))
        # The mouse off the divider, so that its bar goes.
        s.run(["xdotool", "mousemove", str(cx + gap[0] + 10), str(cy + gap[1])])
        s.run(["xdotool", "mousemove", str(cx + gap[0]), str(cy + gap[1])])
        dragged = steady_canvas(s, win, "divider.png")
        assert dragged[gap[1], gap[0] + 40].min() >= 250, "no gap where the divider was dragged to"
        assert dragged[gap[1], gap[0]].min() < 250, "the old gap is still there"
        s.menu(win, "Edit")
        undo = s.wait_control(win, name="Undo.*", role="menu item", menus=True)
        assert undo.get_name() == "Undo Divider Position", undo.get_name()
        s.key(None, "Escape")

        # Make Collage: a new image window titled after the collage, the page at its size.
        s.press(s.wait_control("^trip", name="Make Collage", role="push button"))
        result = s.wait_window("^trip \\(", timeout=180)
        wait_until(lambda: finished_notices() == 1, 60, "the finished notice")
        saved = save_as(s, result, "page.png")
        from PIL import Image
        with Image.open(saved) as im:
            page = np.asarray(im.convert("RGB")).astype(int)
            assert im.size == page_pixels, im.size
        for colour in visible:
            assert colour_mask(page, colour).sum() > 1000, "photo %r missing from the rendered page" % (colour,)
        assert colour_mask(page, gone).sum() == 0, "the deleted photo is on the rendered page"

        # 900 ppi in Image Settings (the pixels stay), then A4 from the Canvas tab's
        # presets at that resolution.
        s.activate(win)
        s.press(s.wait_control(win, name="Canvas", role="page tab"))
        s.press(s.wait_control(win, name="Image Settings.*", role="push button"))
        settings = s.wait_window("^Image Settings")
        field = s.wait_control("^Image Settings", name="Resolution", role="spin button")
        replace_text(s, field, "900", window=settings, expect=False)
        s.key(settings, "Tab")
        s.press(s.wait_control("^Image Settings", name="OK", role="push button"))
        s.wait_no_window("^Image Settings")
        # The tab's labels, named by what they show: the page, and the user-defined size
        # (a size of no preset, so the same).
        def labels(shown):
            return len(s.controls(win, name=re.escape(shown), role="label"))
        wait_until(lambda: labels("2480 x 3507 pixels, 900 ppi") == 2, 30, "the new resolution")
        s.open_popup(s.wait_control(win, name="User Defined", role="combo box"))
        s.key(None, "Down", "Return")
        wait_until(lambda: labels("7440 x 10523 pixels, 900 ppi") == 1, 30, "the A4 page at 900 ppi")
        assert labels("2480 x 3507 pixels, 900 ppi") == 1, "the user-defined size was not kept"

        # Stop on a second run: 270 camera photos of a browser of 300, dragged onto the page
        # where two cells meet, make the A4 page at 900 ppi long enough to render that the
        # progress window, which waits 3 s, shows with most of the job still to come on a
        # fast machine too; its Stop, clicked, ends the job with no new image window. The
        # render decodes a photo far larger than its slide at 1/2 to 1/8 of its size, so
        # a smooth picture would take next to nothing: the photos carry a photograph's
        # grain, whose coded data is read whatever the scale (about 0.05 s a photo on one
        # core at a load of 15: about 11 s for the job).
        names = camera_folder(os.path.join(folder, "camera"), 300, size, distinct=6, grain=24)[:270]
        s.press(s.wait_control(win, name="Layout", role="page tab"))
        slides_before = len(collage_slides(s, win))
        gap = vertical_gap(steady_canvas(s, win, "a4.png"), (int(page_left) + 30, 30, int(page_width) - 60, ch - 60))
        # The browser, maximized behind the collage window, is given the screen beside it
        # (a double click on its title bar restores it) and goes into the camera folder.
        wx, wy, ww, wh = s.settled_geometry(win)
        bx, by, bw, bh = s.geometry(browser)
        s.run(["xdotool", "mousemove", "--sync", str((wx + ww + bx + bw) // 2), str(max(by - 10, 2)),
               "click", "--repeat", "2", "--delay", "80", "1"])
        wait_until(lambda: "MAXIMIZED" not in s.run(["xprop", "-id", str(browser), "_NET_WM_STATE"]), 30,
                   "the browser restored from maximized")
        s.run(["xdotool", "windowsize", "--sync", str(browser), str(1920 - wx - ww - 20), str(wh)])
        s.run(["xdotool", "windowmove", "--sync", str(browser), str(wx + ww + 10), str(wy)])
        s.activate(browser)
        double_click(s, browser_entry(s, browser, "camera"))
        s.wait_title(browser, "^camera$", 60)

        def drag_from_browser(count, to, what):
            """The first count photos selected in the browser's grid (a click on the first,
            Shift+Right to the last) and dragged from the last to the point of the collage
            window. A drop anywhere else (the browser's own folder tree) would move the
            files: the point is checked to be inside the collage window and outside the
            browser before the drag."""
            bx, by, bw, bh = s.settled_geometry(browser)
            wx, wy, ww, wh = s.geometry(win)
            assert wx <= to[0] < wx + ww and wy <= to[1] < wy + wh, "%r is not on the collage window" % (to,)
            assert not (bx <= to[0] < bx + bw and by <= to[1] < by + bh), "the browser covers %r" % (to,)
            s.activate(browser)
            if grid_cell(s, browser, names[0]) is None:
                s.key(browser, "Home")  # the grid scrolled on with the last selection
            s.press(wait_until(lambda: grid_cell(s, browser, names[0]), 60, "the first camera photo's cell"), keys_follow=True)
            s.key(browser, *["shift+Right"] * (count - 1))
            last = wait_until(lambda: grid_cell(s, browser, names[count - 1]), 30, "the cell of " + names[count - 1])
            x, y, w, h = extents(last)
            drag_with_pointer(s, (x + w // 2, y + h // 2), to, what)

        # The first 30 onto the image list: listed, no slide added.
        listed = images.get_child_count()
        drag_from_browser(30, (lx + lw // 2, ly + lh // 2), "30 photos to the list")
        wait_until(lambda: images.get_child_count() == listed + 30, 60, "the list to hold 30 photos more")
        assert len(collage_slides(s, win)) == slides_before, "a drop on the list added slides"
        drag_from_browser(270, (cx + gap[0], cy + gap[1]), "270 photos to the page")
        wait_until(lambda: len(collage_slides(s, win)) == slides_before + 270, 60, "a slide for each camera photo")
        # The list names each picture once: the 30 already listed are not listed again.
        wait_until(lambda: images.get_child_count() == listed + 270, 60, "the list to hold the 270 photos")
        assert len(os.listdir(os.path.join(folder, "camera"))) == 300, "the drags took photos out of the folder"
        s.activate(win)
        make = s.wait_control(win, name="Make Collage", role="push button")
        results = set(s.windows("^trip \\("))
        pressed = time.monotonic()
        s.press(make)
        # A job that ends before its window shows (a faster renderer) leaves nothing to
        # stop: said as such, so that the page is given more to do.
        wait_until(lambda: s.windows("^Make Collage$") or set(s.windows("^trip \\(")) - results, 180,
                   "the progress window")
        assert not set(s.windows("^trip \\(")) - results, \
            "the job ended within %.1f s, before its progress window showed" % (time.monotonic() - pressed)
        shown_at = time.monotonic() - pressed
        stop = s.wait_control("^Make Collage$", name="^Stop$", role="push button")
        doing = [text(c) or c.get_name() for c in s.controls("^Make Collage$", role="label")]
        s.press(stop)
        stopped_at = time.monotonic()
        s.wait_no_window("^Make Collage$", timeout=120)
        print("the progress window after %.1f s showing %s; closed %.1f s after Stop"
              % (shown_at, doing, time.monotonic() - stopped_at))
        # The end of the job gives the button back; a page that had been opened would be
        # there by then.
        wait_until(lambda: is_enabled(make), 60, "Make Collage to be enabled again")
        assert set(s.windows("^trip \\(")) == results, \
            "an image window opened after Stop (pressed while the window showed %s)" % doing

        # The next run, on the user-defined page, opens its image window: one window more.
        s.press(s.wait_control(win, name="Canvas", role="page tab"))
        s.open_popup(s.wait_control(win, name="ISO A4 Portrait", role="combo box"))
        s.key(None, "Up", "Return")
        wait_until(lambda: labels("2480 x 3507 pixels, 900 ppi") == 2, 30, "the user-defined page again")
        pressed = time.monotonic()
        s.press(make)
        new = wait_until(lambda: set(s.windows("^trip \\(")) - results, 300, "the next run's image window")
        print("the next run's window after %.1f s" % (time.monotonic() - pressed))
        assert len(new) == 1, "%d image windows after the next run" % len(new)
        # The stopped run sent no notice before this one.
        wait_until(lambda: finished_notices() >= 2, 60, "the next run's finished notice")
        assert finished_notices() == 2, "%d finished notices for two pages made" % finished_notices()
        saved = save_as(s, new.pop(), "after-stop.png")
        with Image.open(saved) as im:
            page = np.asarray(im.convert("RGB")).astype(int)
            assert im.size == page_pixels, im.size
        # The camera photos' yellow corners, one on each of their slides at least.
        marks = colour_mask(page, (240, 230, 30))
        assert marks.sum() > 30 * 100, "the camera photos are missing from the next run's page"


if __name__ == "__main__":
    main(journey)
