"""The Image Verification tab's tree, as a user sets up watched folders: two day folders
of a shoot, selected in the browser's item list, are dragged onto the tab's tree with the
mouse (xdotool), and Backspace on the first row stops watching it. The store's list of
watched folders (sqlite3 on its file) holds both and then the second alone; once the
checker has run over the second, whose one photo is cut short, its row's popup counts
that photo among the damaged ones."""

import os
import plistlib
import re
import sqlite3

from PIL import Image

from journey import Session, drag_with_pointer, extents, is_showing, main, wait_until
from preferences_sections_journey import plist_path


def watched(store):
    if not os.path.exists(store):
        return None
    try:
        with sqlite3.connect("file:%s?mode=ro" % store, uri=True, timeout=10) as db:
            return [r[0] for r in db.execute("SELECT path FROM root_folder ORDER BY listPosition")]
    except sqlite3.DatabaseError:
        return None


def shown(s, window, name, role):
    """A function finding the shown control of that name and role at each call: the press
    or drag that reads its place finds it again if the program made its row anew."""
    return lambda: next((c for c in s.controls(window, name=re.escape(name), role=role) if is_showing(c)), None)


def journey():
    with Session(accessibility=True) as s:
        shoot = os.path.join(s.home, "Pictures", "shoot")
        days = [os.path.join(shoot, d) for d in ("day1", "day2")]
        for n, day in enumerate(days):
            os.makedirs(day)
            for i in range(3):
                Image.new("RGB", (96, 64), (40 * i, 90, 30 * n)).save(os.path.join(day, "p%d.jpg" % i), quality=80)
        cut = os.path.join(days[1], "p0.jpg")
        with open(cut, "rb") as f:
            head = f.read(300)
        with open(cut, "wb") as f:
            f.write(head)
        os.makedirs(os.path.dirname(plist_path(s)), exist_ok=True)
        with open(plist_path(s), "wb") as f:
            plistlib.dump({"ODBrowserImageVerifier": True, "ODBrowserVerifyMinDelay": 0.0,
                           "ODBrowserVerifyLoadFactor": 0.9}, f)
        store = os.path.join(s.home, ".cache", "Ordalith", "iv.storedata")

        s.launch("-browser", shoot)
        browser = s.wait_window("^shoot$")
        s.settled_geometry(browser)
        tab = s.wait_control(browser, name="Image Verification", role="page tab")
        s.press(tab)
        tree = s.wait_control(browser, name="Image Verification Folders")

        # Both day folders selected in the item list, then dragged onto the tree.
        for d in days:
            s.wait_control(browser, name=os.path.basename(d), role="list item")
        s.press(shown(s, browser, "day1", "list item"), idle_doomed=True)
        x, y = s.found_middle(shown(s, browser, "day2", "list item"))
        s.run(["xdotool", "mousemove", "--sync", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"])
        tx, ty, tw, th = extents(tree)
        # The drag begun (it owns the XDND selection) before the pointer goes on to the tree:
        # on a loaded machine a drag the toolkit began late dropped the first folder into
        # the second, next to it in the list, instead of onto the tree.
        drag_with_pointer(s, s.found_middle(shown(s, browser, "day1", "list item")), (tx + tw // 2, ty + th // 2),
                          "the two day folders")
        wait_until(lambda: watched(store) == days, 30,
                   lambda: "both folders in the stored list (it holds %r)" % watched(store))
        for d in days:
            s.wait_control(browser, name=os.path.basename(d), role="table cell")

        # Backspace on the first row.
        s.press(shown(s, browser, "day1", "table cell"), keys_follow=True, idle_doomed=True)
        s.key(browser, "BackSpace")
        wait_until(lambda: watched(store) == days[1:], 30, lambda: "only day2 stored (it holds %r)" % watched(store))
        wait_until(lambda: not [c for c in s.controls(browser, name="day1", role="table cell") if is_showing(c)], 30,
                   "the day1 row gone")

        # The checker's results reach the row's marks and its popup.
        row = s.wait_control(browser, name="day2", role="table cell")
        x, y, w, h = extents(row)
        s.click(min(x + w, tx + tw) - 12, y + h // 2)
        s.wait_control(None, name=re.escape("1 damaged image(s)"), role="label", timeout=120)
        s.wait_control(None, name=re.escape("3 image(s) checked"), role="label", timeout=120)


if __name__ == "__main__":
    main(journey)
