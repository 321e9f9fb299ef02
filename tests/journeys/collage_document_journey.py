"""The collage maker, switched on for the run with -ODEnableCollageMaker YES: File > New
Collage opens an A4 collage of six empty slides; camera JPEGs dropped from another program
(an XDND drag source, as a file manager is one) fill the slides they land on, and Ctrl+Z
takes the last two drops back (the canvas then equals its screenshot from before them).
Ctrl+S saves it as a package "trip.odcollagepkg" whose "resources" holds one copy of each
picture shown, byte for byte; the window then closes without a question, and File > Open…
of the package folder shows the same canvas again, and so does a double click on the
package, one item in the browser. Closing after an edit asks whether to save. Without the
argument the File menu has no "New Collage"."""

import filecmp
import os
import subprocess
import sys

from journey import Session, extents, full_size, idle_before, main, menu_items, shown_entry, wait_steady, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
COLOURS = [(200, 40, 40), (40, 170, 60), (40, 60, 200), (220, 190, 40), (160, 40, 170), (30, 170, 170)]


def camera_photo(path, size, colour):
    """A photo of one colour with a white mark in its top-left quarter."""
    from PIL import Image
    im = Image.new("RGB", size, colour)
    im.paste((255, 255, 255), (0, 0, size[0] // 4, size[1] // 4))
    im.save(path, quality=92)


def file_menu_names(s, window):
    """The names of the File menu's items, read while it is open."""
    s.menu(window, "File")
    wait_until(lambda: s.controls(window, role="menu item", menus=True), 20, "the File menu's items")
    names = []
    for bar in s.controls(window, role="menu bar", menus=True):
        for i in range(bar.get_child_count()):
            top = bar.get_child_at_index(i)
            if top is not None and top.get_name() == "File":
                names.extend(item.get_name() for item in menu_items(top) if item is not None)
    s.key(None, "Escape")
    return names


def canvas_shot(s, win, name):
    """The canvas's part of the window's picture (the image list beside it keeps every
    picture it was given, undone or not)."""
    from PIL import Image
    import numpy as np
    path = s.screenshot(os.path.join(s.dir, name), win)
    shot = np.asarray(Image.open(path).convert("RGB")).astype(int)
    x, y, _, _ = s.geometry(win)
    cx, cy, cw, ch = extents(s.control(win, name="Collage Canvas"))
    return shot[max(cy - y, 0):cy - y + ch, max(cx - x, 0):cx - x + cw]


def steady_canvas(s, win, name):
    """The window's picture once two screenshots in a row agree."""
    import numpy as np
    last = []

    def read():
        shot = canvas_shot(s, win, name)
        same = bool(last) and last[-1].shape == shot.shape and np.abs(last[-1] - shot).max() == 0
        last[:] = [shot]
        return (shot,) if same else None

    return wait_until(read, 60, "the canvas to settle", interval=0.3)[0]


def save_package(s, win, package):
    """Ctrl+S of a new collage, the save panel given the package's path; the path once
    the package is written and the window titled after it."""
    s.key(win, "ctrl+s")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, package)
    s.key(panel, "Return")
    name = os.path.splitext(os.path.basename(package))[0]
    wait_until(lambda: os.path.isfile(os.path.join(package, "collage.data")) and name in s.title(win), 60,
               "the package to be written",
               doomed=idle_before(s, lambda: os.path.isfile(os.path.join(package, "collage.data")) and
                                  name in s.title(win), "the package to be written"))
    return package


def double_click(s, find, what):
    """A real double click in the middle of the control find() returns, found again if it
    went away before its place was read (the browser makes its rows anew as files change)."""
    s.click(*s.found_middle(find, 60, what))
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def differing(a, b):
    """How many pixels of two screenshots differ by more than a slide edge's smoothing."""
    import numpy as np
    if a.shape != b.shape:
        return a.size  # another window altogether
    return int((np.abs(a - b).sum(-1) > 24).sum())


def journey():
    import numpy as np
    size = (4000, 3000) if full_size() else (800, 600)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "trip")
        os.makedirs(folder)
        photos = []
        for i, colour in enumerate(COLOURS[:3]):
            path = os.path.join(folder, "IMG_%04d.JPG" % (i + 1))
            camera_photo(path, size, colour)
            photos.append(path)

        # Off: the File menu offers no collage.
        app = s.launch("-browser", folder)
        browser = s.wait_window("^trip$")
        names = file_menu_names(s, browser)
        assert "New Collage" not in names and "Open\u2026" in names, names
        s.key(browser, "ctrl+q")
        s.wait_exit(app, 60)

        app = s.launch("-ODEnableCollageMaker", "YES", "-browser", folder)
        browser = s.wait_window("^trip$")
        assert "New Collage" in file_menu_names(s, browser)
        s.menu(browser, "File", "New Collage")
        win = s.wait_window("^Untitled")
        s.activate(win)
        canvas = s.wait_control("^Untitled", name="Collage Canvas")
        empty = steady_canvas(s, win, "empty.png")

        # The six slides of the new A4 page: the freestyle cells are random, so the slides
        # are found as the grey of an empty slide (a half-transparent 0.7 grey on white)
        # in the canvas's picture.
        cx, cy, _, _ = extents(canvas)
        grey = np.abs(empty - np.array([217, 217, 217])).sum(-1) <= 12
        ys, xs = np.nonzero(grey)
        assert len(xs) > 500, "no empty slide on the canvas"
        # Drop points far apart, each on a pixel of a slide.
        order = np.argsort(xs + ys * 10000)
        points = [(int(xs[order[k]]), int(ys[order[k]])) for k in (len(order) // 10, len(order) // 2, 9 * len(order) // 10)]

        def drop(file, point):
            return subprocess.run([sys.executable, os.path.join(HERE, "xdnd_source.py"), str(win), str(cx + point[0]),
                                   str(cy + point[1]), file], env=s.env(), capture_output=True, timeout=90).returncode

        assert drop(photos[0], points[0]) == 0, "the first photo's drop was refused"
        wait_until(lambda: s.title(win).endswith("*"), 30, "the edited mark after the drop")
        one = steady_canvas(s, win, "one.png")
        assert np.abs(one - empty).max() > 0, "the dropped photo does not show"
        assert drop(photos[1], points[1]) == 0 and drop(photos[2], points[2]) == 0
        wait_steady(lambda: canvas_shot(s, win, "three.png").sum(), 60, "the drops to show")

        s.key(win, "ctrl+z")
        s.key(win, "ctrl+z")
        back = steady_canvas(s, win, "undone.png")
        assert differing(back, one) < 50, "two undos did not bring back the canvas with one photo"
        s.key(win, "ctrl+shift+z")
        s.key(win, "ctrl+shift+z")
        before_save = steady_canvas(s, win, "before-save.png")

        # Saved as a package (into the browser's folder, beside the photos): one copy of
        # each photo, byte for byte.
        package = save_package(s, win, os.path.join(folder, "trip.odcollagepkg"))
        # The freestyle slides are random and overlap: the photos shown are those whose
        # colour is on the canvas.
        shown = [p for p, colour in zip(photos, COLOURS)
                 if (np.abs(before_save - np.array(colour)).sum(-1) <= 24).sum() > 200]
        assert shown, "no photo shows on the canvas"
        members = sorted(os.listdir(os.path.join(package, "resources")))
        # Each picture once; a photo may hide under a later slide, so the shown ones are
        # at least there.
        names = sorted(os.path.basename(p) for p in photos)
        assert set(os.path.basename(p) for p in shown) <= set(members) <= set(names), (members, shown)
        for p in (os.path.join(folder, m) for m in members):
            assert filecmp.cmp(p, os.path.join(package, "resources", os.path.basename(p)), shallow=False), p

        # A folder dropped on a slide is refused. It comes well after the photos' drops: a
        # loaded program has been seen to take a drag that came just after a refused one
        # for the refused one (the toolkit reading the late answers of the first drag's
        # source as the second's).
        folder_refused = drop(folder, points[0])
        assert folder_refused == 1, "a folder dropped on the canvas was not refused (%d)" % folder_refused

        # Saved: the window closes without a question.
        s.key(win, "ctrl+w")
        s.wait_no_window("^trip\\.odcollagepkg", 30)

        # File > Open… of the package folder shows the same canvas.
        s.menu(browser, "File", "Open\u2026")
        opener = s.wait_window("^Open$")
        s.key(opener, "ctrl+a")
        s.type(opener, package)
        s.key(opener, "Return")
        win = s.wait_window("^trip\\.odcollagepkg")
        s.activate(win)
        reopened = steady_canvas(s, win, "reopened.png")
        assert reopened.shape == before_save.shape and differing(reopened, before_save) < 50, \
            "the reopened collage looks different"

        # In the browser the package is one item, and a double click opens it.
        s.key(win, "ctrl+w")
        s.wait_no_window("^trip\\.odcollagepkg", 30)
        s.activate(browser)
        double_click(s, lambda: shown_entry(s, browser, "trip.odcollagepkg", count=len(photos) + 1, timeout=60),
                     "the package's entry in the browser")
        win = s.wait_window("^trip\\.odcollagepkg")
        s.activate(win)
        assert differing(steady_canvas(s, win, "from-browser.png"), before_save) < 50, \
            "the double click did not open the collage (the browser entered the package?)"

        # An edit, then Close: the question.
        assert drop(photos[0], points[2]) == 0
        wait_until(lambda: s.title(win).endswith("*"), 30, "the edited mark after the drop")
        s.key(win, "ctrl+w")
        dont = s.wait_control(name="^Don't Save$", role="push button")
        siblings = [dont.get_parent().get_child_at_index(i) for i in range(dont.get_parent().get_child_count())]
        said = " ".join(c.get_name() or "" for c in siblings if c is not None)
        assert "Do you want to save" in said, said
        s.press(dont)
        s.wait_no_window("^trip\\.odcollagepkg", 30)


if __name__ == "__main__":
    main(journey)
