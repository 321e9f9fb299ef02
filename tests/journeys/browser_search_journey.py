"""Finding files by name, seeing a folder tree flat, and copying and pasting with the
folder tree focused, as a user does in the browser:

- Edit > Find… opens the search panel over the item views with its field focused; typing
  "IMG_01" lists, as the results, the files below the folder whose names hold it (a
  hidden one and one behind a link to another folder are not). What the results hold is
  read back by selecting them all and copying them: the clipboard's URI list, read by
  xclip, names exactly those files.
- Go > Computer leaves the results and closes the panel; Go > Back shows the results
  again and searches once more; Done goes back to the folder searched.
- View > Show in Flat View on the folder lists every visible file below it (checked the
  same way).
- With the folder tree focused, Edit > Copy puts the shown folder on the clipboard; a
  paste there of files another program offers copies them into the folder (compared
  byte for byte), and Edit > Undo takes the copies back."""

import filecmp
import os

from gi.repository import GLib
from urllib.parse import unquote, urlparse

import photos
from journey import (Session, extents, full_size, idle_before, is_showing, main, require_tools, text,
                     wait_until)


def clipboard_paths(s):
    listed = s.run(["xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"], check=False)
    return sorted(unquote(urlparse(line.strip()).path) for line in listed.splitlines()
                  if line.strip() and not line.startswith("#"))


def journey():
    require_tools("xclip")
    count = 120 if full_size() else 24
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        photos.camera_folder(folder, count, (320, 240), distinct=4, name="IMG_%04d.jpg")
        deep = os.path.join(folder, "day two")
        photos.camera_folder(deep, 6, (320, 240), distinct=2, name="IMG_01%02d_b.jpg")
        hidden = os.path.join(folder, ".IMG_0199.jpg")
        os.link(os.path.join(folder, "IMG_0001.jpg"), hidden)
        outside = os.path.join(s.home, "elsewhere")
        photos.camera_folder(outside, 2, (320, 240), distinct=1, name="IMG_01%02d_x.jpg")
        os.symlink(outside, os.path.join(folder, "link"))

        def below(match):
            found = []
            for root, dirs, files in os.walk(folder):
                dirs[:] = [d for d in dirs if not d.startswith(".")]
                found += [os.path.join(root, f) for f in files if match(f) and not f.startswith(".")]
            return sorted(found)
        expected = below(lambda name: "img_01" in name.lower())
        assert expected and hidden not in expected

        s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        _, _, w, h = s.geometry(browser)

        def select_all_and_copy():
            s.click(w // 2, h // 2, window=browser, keys_follow=True)  # the icon view takes the keys
            s.key(browser, "ctrl+a", "ctrl+c")

        # The search.
        s.menu(browser, "Edit", "Find\u2026")
        field = s.wait_control(browser, name="Search Text", role="text")
        s.type(browser, "IMG_01")
        s.wait_title(browser, "^Items Found$", 60)
        status = s.wait_control(browser, name=r"\d+ found", role="label", timeout=60)
        assert text(status) == "%d found" % len(expected), text(status)

        def results_copied():
            select_all_and_copy()
            return clipboard_paths(s) == expected
        wait_until(results_copied, 60, "the results on the clipboard", interval=1.0)

        # Leaving the results closes the panel; Back searches again.
        s.menu(browser, "Go", "Computer")
        wait_until(lambda: not is_showing(field), 30, "the search panel to close")
        s.menu(browser, "Go", "Back")
        s.wait_title(browser, "^Items Found$", 60)
        status = s.wait_control(browser, name=r"\d+ found", role="label", timeout=60)
        assert text(status) == "%d found" % len(expected), text(status)
        assert text(s.wait_control(browser, name="Search Text", role="text")) == "IMG_01"
        # Done goes back to the folder searched.
        s.press(s.control(browser, name="Done", role="push button"))
        s.wait_title(browser, "^camera$", 60)

        # The flat view of the folder.
        s.menu(browser, "View", "Show in Flat View")
        s.wait_title(browser, "^Flat View$", 60)
        every = below(lambda name: True)

        def flat_copied():
            select_all_and_copy()
            return clipboard_paths(s) == every
        wait_until(flat_copied, 60, "the flat view on the clipboard", interval=1.0)

        # Copy and Paste with the folder tree focused.
        s.menu(browser, "Go", "Back")
        s.wait_title(browser, "^camera$", 60)

        def on_screen(control):
            x, y, cw, ch = extents(control)
            return x >= 0 and y >= 0 and cw > 0 and ch > 0
        def camera_row():
            # The tree's rows are made again as it reloads: a row listed a moment ago may
            # be gone by the time it is asked about, and the next poll lists it anew.
            try:
                return next((c for c in s.controls(browser, name="camera")
                             if c.get_role_name() != "frame" and is_showing(c) and on_screen(c)), None)
            except GLib.Error:
                return None
        row = wait_until(camera_row, 30, "the folder tree's row of camera", interval=0.3)
        s.press(row)
        s.menu(browser, "Edit", "Copy")
        wait_until(lambda: clipboard_paths(s) == [folder], 30, "the shown folder on the clipboard", interval=0.5)

        sources = os.path.join(s.work, "offered")
        photos.camera_folder(sources, 2, (160, 120), distinct=2, name="offered %d.jpg")
        offered = sorted(os.path.join(sources, f) for f in os.listdir(sources))
        listing = "".join("file://%s\r\n" % p.replace(" ", "%20") for p in offered).encode()
        s.spawn(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"], input=listing)
        wait_until(lambda: clipboard_paths(s) == offered, 10, "the offered files on the clipboard")
        s.press(row, keys_follow=True)
        s.key(browser, "ctrl+v")
        pasted = [os.path.join(folder, os.path.basename(p)) for p in offered]
        wait_until(lambda: all(os.path.exists(p) for p in pasted), 60, "the pasted copies", interval=0.5,
                   doomed=idle_before(s, lambda: all(os.path.exists(p) for p in pasted), "the pasted copies"))
        for copy, source in zip(pasted, offered):
            wait_until(lambda: filecmp.cmp(copy, source, shallow=False), 30, "%s complete" % copy, interval=0.5)
        s.menu(browser, "Edit")
        s.press(s.wait_control(browser, name="Undo.*", role="menu item", menus=True))
        back = lambda: not any(os.path.exists(p) for p in pasted)  # noqa: E731
        idle = idle_before(s, back, "the copies taken back")
        wait_until(back, 60, "the copies taken back", interval=0.5,
                   doomed=lambda: "Undo took away a source: %s" % [p for p in offered if not os.path.exists(p)]
                   if not all(os.path.exists(p) for p in offered) else idle())
        assert all(os.path.exists(p) for p in offered)


if __name__ == "__main__":
    main(journey)
