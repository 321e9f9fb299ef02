"""Ordalith's commands in the real Nautilus: ordalith runs, and nautilus starts on the same
session bus with a private XDG_DATA_DIRS holding the build's extension. In a watched
folder of photos (300 camera-size JPEGs at full size), all are selected, a right click
on one opens the context menu, and "Ordalith: Quarterturn depending on EXIF" is chosen:
ExifTool then reads orientation 1 everywhere and Pillow sees the sizes swapped where the
orientation was 6 or 8. "Ordalith: Show in Browser" on one photo opens a browser window
of the program on its folder (xdotool). In a second watched folder "Ordalith: process
with batch invert.odbatch" writes the inverted pictures into "Converted Files" (Pillow).
The settings file is written as the preferences write it (plistlib); the items are found
on the accessibility bus by role and name."""

import os
import plistlib
import shutil
import subprocess
import time

from PIL import Image

from journey import Session, _atspi, extents, full_size, idle_before, keyed_batch, main, require_tools, wait_until

COUNT = 300 if full_size() else 6
SIZE = (6000, 4000) if full_size() else (600, 400)
ORIENTATIONS = (6, 8, 1, 3)


def make_photos(folder):
    """COUNT JPEGs, the orientations in turn: one master per orientation, copied."""
    masters = []
    for o in ORIENTATIONS:
        path = os.path.join(folder, "master-%d.jpg" % o)
        small = Image.linear_gradient("L").resize((64, 48)).convert("RGB")
        small.paste((230, 20, 20), (0, 0, 12, 8))  # a marked corner
        small.resize(SIZE).save(path, quality=85)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=%d" % o, path], check=True)
        masters.append(path)
    names = []
    for i in range(COUNT):
        name = "IMG_%04d.jpg" % i
        shutil.copyfile(masters[i % len(masters)], os.path.join(folder, name))
        names.append(name)
    for m in masters:
        os.remove(m)
    return names


def orientations(folder):
    out = subprocess.run(["exiftool", "-q", "-n", "-s3", "-T", "-FileName", "-Orientation", folder],
                         capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        name, _, value = line.partition("\t")
        found[name] = int(value) if value.strip().isdigit() else 1
    return found


class Nautilus:
    """The file manager's windows and menus as the accessibility bus shows them. GTK 4
    gives places within a window's surface: the window's place on the screen is added."""

    def __init__(self, s):
        self.s = s
        self.Atspi = _atspi()

    def find(self, name, role):
        found = []

        def walk(node, depth):
            if depth > 40:
                return
            try:
                count = node.get_child_count()
            except Exception:  # noqa: BLE001 - gone meanwhile
                return
            for i in range(count):
                try:
                    child = node.get_child_at_index(i)
                    if child is None:
                        continue
                    if child.get_role_name() == role and (child.get_name() or "") == name:
                        found.append(child)
                except Exception:  # noqa: BLE001
                    continue
                walk(child, depth + 1)
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and (app.get_name() or "") == "org.gnome.Nautilus":
                walk(app, 0)
        return found

    def frame_of(self, control):
        node = control
        while node is not None and node.get_role_name() != "frame":
            node = node.get_parent()
        return node

    def screen_point(self, control, window):
        x, y, w, h = extents(control)
        wx, wy, _, _ = self.s.geometry(window)
        return wx + x + w // 2, wy + y + h // 2

    def cell(self, name, timeout=60):
        return wait_until(lambda: next(iter(self.find(name, "table cell")), None), timeout,
                          "the cell of %s" % name)

    def choose(self, title):
        """Clicks the item of the open context menu: the menu is a window of its own, the
        one of the menu's size."""
        item = wait_until(lambda: next(iter(self.find(title, "menu item")), None), 30,
                          "the menu item %r" % title)
        menu = item
        while menu is not None and menu.get_role_name() != "menu":
            menu = menu.get_parent()
        mx, my, mw, mh = extents(menu)
        ix, iy, iw, ih = extents(item)

        def popup():
            for wid in self.s.run(["xdotool", "search", "--onlyvisible", "--class", "nautilus"], check=False).split():
                gx, gy, gw, gh = self.s.geometry(int(wid))
                if (gw, gh) == (mw, mh):
                    return gx, gy
            return None
        px, py = wait_until(popup, 10, "the context menu's window")
        self.s.click(px + ix - mx + iw // 2, py + iy - my + ih // 2)
        wait_until(lambda: not self.find(title, "menu item") or popup() is None, 10, "the menu closed")


def journey():
    require_tools("nautilus", "exiftool", "gdbus")
    share = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["OD_ORDALITH"]))), "share")
    extension = os.path.join(share, "nautilus-python", "extensions", "ordalith_nautilus.py")
    assert os.path.exists(extension), "the build's extension is missing: " + extension
    with Session(accessibility=True) as s:
        photos = os.path.join(s.work, "Watched Photos")
        batched = os.path.join(s.work, "To Convert")
        os.makedirs(photos)
        os.makedirs(batched)
        names = make_photos(photos)
        before = {n: o for n, o in orientations(photos).items()}
        sizes = {}
        for n in names:
            with Image.open(os.path.join(photos, n)) as im:
                sizes[n] = im.size
        for i in range(2):
            Image.new("RGB", (64, 48), (200, 30, 60)).save(os.path.join(batched, "picture %d.png" % i))
        env = s.env()
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Ordalith"))
        actions = os.path.join(env["XDG_DATA_HOME"], "Ordalith", "Actions")
        os.makedirs(actions)
        with open(os.path.join(actions, "invert.odbatch"), "wb") as f:
            f.write(keyed_batch([dict(action=5, active=True, name="Invert", controller="ODInvertBatchController")]))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "Ordalith", "FileManagerIntegration.plist"), "wb") as f:
            plistlib.dump({"ODFinderSyncFolderList": [photos, batched], "ODFinderSyncCommands": [5, 2],
                           "ODFinderSyncBatches": ["invert.odbatch"]}, f)

        app = s.launch()

        def program_on_bus():
            out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                  "com.quenbright.ordalith9"], env=env, capture_output=True, text=True)
            return "true" in out.stdout
        wait_until(program_on_bus, 60, "ordalith on the session bus")
        env["XDG_DATA_DIRS"] = share + ":/usr/share"
        env["GSK_RENDERER"] = "cairo"
        log = open(os.path.join(s.dir, "nautilus.log"), "wb")
        files = subprocess.Popen(["nautilus", "--new-window", photos], env=env, stdout=log, stderr=subprocess.STDOUT)
        s._processes.append(files)
        n = Nautilus(s)
        window = s.wait_window("^Watched Photos$")
        first = n.cell(names[0])
        s.activate(window)
        s.click(*n.screen_point(first, window), keys_follow=True)
        s.key(window, "ctrl+a")
        wait_until(lambda: n.find("“%d items selected”" % COUNT, "label") or
                   n.find("%d items selected" % COUNT, "label"), 30, "all %d selected" % COUNT)
        s.click(*n.screen_point(first, window), button=3)
        stamps = {n: os.stat(os.path.join(photos, n)).st_ctime_ns for n in names if before[n] != 1}
        n.choose("Ordalith: Quarterturn depending on EXIF")

        # While the program works, the change times of the photos to turn (taken before
        # the command) are watched: a kept modification date does not hide a rewrite from
        # them, and ExifTool over the folder costs a core for a second a look. ExifTool
        # reads every orientation once they all changed.

        def unturned():
            return [n for n, t in stamps.items() if os.stat(os.path.join(photos, n)).st_ctime_ns == t]
        wait_until(lambda: not unturned(), 600, "every photo to turn rewritten", interval=0.5,
                   doomed=idle_before(s, lambda: not unturned(), "every photo to turn rewritten"))

        def all_upright():
            return set(orientations(photos).values()) == {1}
        wait_until(all_upright, 30, "every photo turned upright", interval=1.0)
        for name in names:
            with Image.open(os.path.join(photos, name)) as im:
                w, h = sizes[name]
                expected = (h, w) if before[name] in (6, 8) else (w, h)
                assert im.size == expected, "%s: %s, was %s with orientation %d" % (name, im.size, sizes[name],
                                                                                   before[name])

        # One photo shown in the program's browser.
        known = set(s.app_windows())
        s.click(*n.screen_point(n.cell(names[1]), window))
        wait_until(lambda: n.find("“%s” selected" % names[1], "label") or n.find(names[1], "label"), 10,
                   "the one photo selected")
        s.click(*n.screen_point(n.cell(names[1]), window), button=3)
        n.choose("Ordalith: Show in Browser")
        browser = wait_until(lambda: [w for w in s.app_windows() if w not in known and "Watched Photos" in s.title(w)],
                             60, "a browser window of the program on the folder")
        assert browser

        # The batch over the second folder's pictures.
        files2 = subprocess.Popen(["nautilus", "--new-window", batched], env=env, stdout=log, stderr=subprocess.STDOUT)
        s._processes.append(files2)
        window2 = s.wait_window("^To Convert$")
        cell = n.cell("picture 0.png")
        s.activate(window2)
        s.click(*n.screen_point(cell, window2))
        # The click first (the window manager may hold it a moment to focus the window):
        # a Ctrl+A read before it is undone by it, leaving only the clicked picture chosen.
        wait_until(lambda: n.find("“picture 0.png” selected", "label"), 30, "the clicked picture selected")
        s.key(window2, "ctrl+a")
        wait_until(lambda: n.find("“2 items selected”", "label") or n.find("2 items selected", "label"), 30,
                   "both pictures selected")
        s.click(*n.screen_point(cell, window2), button=3)
        n.choose("Ordalith: process with batch invert.odbatch")
        converted = os.path.join(batched, "Converted Files")
        wait_until(lambda: os.path.isdir(converted) and len(os.listdir(converted)) == 2, 120,
                   "two converted pictures",
                   doomed=idle_before(s, lambda: os.path.isdir(converted) and len(os.listdir(converted)) == 2,
                                      "two converted pictures"))
        for name in os.listdir(converted):
            path = os.path.join(converted, name)
            wait_until(lambda: os.path.getsize(path) > 0, 30, "the bytes of " + name)
            time.sleep(0.5)
            with Image.open(path) as im:
                r, g, b = im.convert("RGB").getpixel((32, 24))
            assert abs(r - 55) < 12 and abs(g - 225) < 12 and abs(b - 195) < 12, (name, (r, g, b))
        app.terminate()
        print("%d photos turned upright, one shown in the browser, two pictures converted by the batch" % COUNT)


if __name__ == "__main__":
    main(journey)
