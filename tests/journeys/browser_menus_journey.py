"""The browser's menus, context menu and keys, as a Linux user meets them in a folder of
camera JPEGs: every menu of the menu bar opens and its commands are enabled as the
selection allows; the context menu's rating control gives the clicked photo three stars
(ExifTool reads them from its XMP) and Edit > Undo takes them back; File > Reveal in File
Manager asks the desktop's file manager (a stub on the journey's own session bus, watched
by dbus-monitor) to show the file; Go > Enclosing Folder shows the parent folder and
Ctrl+[ goes back to the photos."""

import os
import subprocess
import textwrap

from PIL import Image

import photos
from journey import Session, full_size, idle_before, is_enabled, main, require_tools, serve_on_session_bus, wait_until

# What a file manager answers on the session bus: it takes ShowItems and does nothing.
FILE_MANAGER_STUB = textwrap.dedent("""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    XML = '''<node><interface name="org.freedesktop.FileManager1">
      <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    </interface></node>'''
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    def call(connection, sender, path, interface, method, params, invocation):
        invocation.return_value(None)
    def acquired(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", info, call, None, None)
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", 0, acquired, None, None)
    GLib.MainLoop().run()
""")


def exiftool(*args):
    return subprocess.run(["exiftool", "-s3", *args], capture_output=True, text=True, check=True).stdout.strip()


def sampled(picture, wanted):
    """The points (x, y) of every second pixel of every second row whose samples r, g, b
    (arrays) meet wanted, row by row."""
    import numpy as np
    a = np.asarray(picture, dtype=np.int16)[::2, ::2]
    ys, xs = np.nonzero(wanted(a[..., 0], a[..., 1], a[..., 2]))
    return list(zip((2 * xs).tolist(), (2 * ys).tolist()))


def first_mark(s, window, shot):
    """The centre of the leftmost yellow corner mark in the window (the first photo's
    thumbnail), or None while none is drawn."""
    x0, y0, w, h = s.geometry(window)
    view = Image.open(s.screenshot(shot)).convert("RGB").crop((x0, y0, x0 + w, y0 + h))
    found = sampled(view, lambda r, g, b: (r > 200) & (g > 200) & (b < 80))
    if len(found) < 30:
        return None
    top = min(y for _, y in found)
    row = [(x, y) for x, y in found if y < top + 40]
    left = min(x for x, _ in row)
    patch = [(x, y) for x, y in row if x < left + 60]
    xs, ys = [x for x, _ in patch], [y for _, y in patch]
    return x0 + (min(xs) + max(xs)) // 2, y0 + (min(ys) + max(ys)) // 2


def star_position(s, stars, shot):
    """Where the context menu's rating control shows its star of that count, found on the
    screen (the desktop's accessibility bus does not list a context menu's controls): the
    label control's green swatch marks the row below the rating control, whose stars are
    the last five marks of its row."""
    def find():
        picture = Image.open(s.screenshot(shot)).convert("RGB")
        green = sampled(picture, lambda r, g, b: (abs(r - 0x8f) < 12) & (abs(g - 0xd1) < 12) & (abs(b - 0x4f) < 12))
        if len(green) < 8:
            return None
        gx = min(x for x, _ in green)
        gy = (min(y for _, y in green) + max(y for _, y in green)) // 2
        band = (max(0, gx - 140), gy - 34, gx + 260, gy - 12)
        row = picture.crop(band)
        rp = row.load()
        dark = [x for x in range(row.size[0]) if any(max(rp[x, y]) < 120 for y in range(row.size[1]))]
        marks = []
        for x in dark:
            if marks and x - marks[-1][1] <= 6:
                marks[-1][1] = x
            else:
                marks.append([x, x])
        if len(marks) < 6:
            return None
        star = marks[-5:][stars - 1]
        return band[0] + (star[0] + star[1]) // 2, (band[1] + band[3]) // 2
    return wait_until(find, 30, "the context menu's rating control", interval=0.2)


def menu_states(s, window, title):
    """Opens a menu of the menu bar; the enabled state of each of its items by name."""
    s.menu(window, title)
    wait_until(lambda: s.controls(window, role="menu item", menus=True), 20, "the %s menu's items" % title)
    states = {}
    for bar in s.controls(window, role="menu bar", menus=True):
        for i in range(bar.get_child_count()):
            top = bar.get_child_at_index(i)
            if top is None or top.get_name() != title:
                continue
            from journey import menu_items
            for item in menu_items(top):
                if item is not None and item.get_name():
                    states[item.get_name()] = is_enabled(item)
    s.key(None, "Escape")
    return states


def journey():
    require_tools("exiftool", "dbus-monitor")
    count = 300 if full_size() else 12
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "camera")
        names = photos.camera_folder(folder, count, (640, 480), distinct=6)
        first = os.path.join(folder, names[0])

        # The desktop's file manager, and a monitor of what is said to it.
        told = serve_on_session_bus(s, "org.freedesktop.FileManager1", FILE_MANAGER_STUB,
                                    "org.freedesktop.FileManager1")

        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        mark = wait_until(lambda: first_mark(s, browser, os.path.join(shots, "screen.png")), 60,
                          "the first thumbnail")

        # Nothing selected: each menu opens; the selection's commands are disabled, the
        # folder's enabled (the slide show takes the files the view shows), and the
        # commands of modules still to come disabled.
        expected = {
            "File": {"New Folder": True, "Move to Trash": False, "Rename": False, "Reveal in File Manager": False,
                     "Duplicate": False, "Print\u2026": False},
            "Edit": {"Copy": False, "Find\u2026": True},
            "View": {"Refresh": True, "Convert and Modify\u2026": True, "Customize Toolbar\u2026": True},
            "Go": {"Enclosing Folder": True, "Forward": False},
            "Image": {"Rotate Clockwise": False, "Slide Show": True},
            "Metadata": {"Rating": False, "Change EXIF\u2026": False},
            "Window": {"Minimize": True},
        }
        for title, items in expected.items():
            states = menu_states(s, browser, title)
            for name, enabled in items.items():
                assert name in states, "%s > %s is missing (%s)" % (title, name, sorted(states))
                assert states[name] == enabled, "%s > %s enabled: %s" % (title, name, states[name])

        # One photo selected: its commands are enabled.
        s.click(mark[0], mark[1])
        wait_until(lambda: menu_states(s, browser, "File").get("Move to Trash"), 20,
                   "Move to Trash to be enabled for the selected photo")

        # The context menu's rating control: three stars, read back by ExifTool.
        s.click(mark[0], mark[1], button=3)
        x, y = star_position(s, 3, os.path.join(shots, "menu.png"))
        s.click(x, y)
        wait_until(lambda: exiftool("-XMP:Rating", first) == "3", 30, "the rating of three stars in the XMP",
                   doomed=idle_before(s, lambda: exiftool("-XMP:Rating", first) == "3",
                                      "the rating of three stars in the XMP"))
        for other in names[1:3]:
            assert exiftool("-XMP:Rating", os.path.join(folder, other)) == "", other

        # Edit > Undo brings the rating it had back.
        s.menu(browser, "Edit")
        undo = s.wait_control(browser, name="Undo.*", role="menu item", menus=True)
        assert is_enabled(undo), "Undo is disabled after the rating"
        s.press(undo)
        wait_until(lambda: exiftool("-XMP:Rating", first) in ("", "0"), 30, "the rating undone")

        # File > Reveal in File Manager: the file manager is asked to show the file.
        s.menu(browser, "File", "Reveal in File Manager")
        uri = "file://" + first

        wait_until(lambda: told("member=ShowItems", uri), 30, "ShowItems with the file's URI on the session bus")

        # Go > Enclosing Folder shows the parent; Ctrl+[ goes back to the photos.
        s.menu(browser, "Go", "Enclosing Folder")
        s.wait_title(browser, "^work$")
        s.key(browser, "ctrl+bracketleft")
        s.wait_title(browser, "^camera$")

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
