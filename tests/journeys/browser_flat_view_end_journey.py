"""The keyboard in the flat view, as a user reaches the last picture: the folder's row in
the folder tree clicked (the tree has the keyboard), View › Show in Flat View, then End.
The grid scrolls to its last cell (AT-SPI: the cell lies within the list, where it did
not before) and the window still shows the flat view of the folder: the key neither left
it nor showed the root file system ("/"); nor does Down after it (it moves in the grid)."""

import os

from PIL import Image

from browser_filter_popup_journey import shown_names
from journey import Session, extents, main, quiet_since, wait_until

COUNT = 400


def last_cell(s, window):
    """The list's rectangle and its last entry's name and rectangle; None while no list
    is shown."""
    for found in s.controls(window, name="Items", role="list"):
        if extents(found)[2] <= 0:
            continue
        items = [c for c in (found.get_child_at_index(i) for i in range(found.get_child_count()))
                 if c is not None and c.get_role_name() == "list item"]
        return (extents(found), items[-1].get_name(), extents(items[-1])) if items else None
    return None


def last_cell_in_sight(s, window):
    found = last_cell(s, window)
    if not found:
        return None
    (lx, ly, lw, lh), _, (x, y, w, h) = found
    return w > 0 and ly <= y and y + h <= ly + lh + 2


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "flat")
        for i in range(COUNT):
            sub = os.path.join(folder, "roll %d" % (i % 4))
            os.makedirs(sub, exist_ok=True)
            Image.new("RGB", (64, 48), (i * 6, 120, 160)).save(os.path.join(sub, "IMG_%04d.jpg" % i), quality=80)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^flat$")
        s.settled_geometry(browser)
        def row_place():
            # The tree reads its rows anew while the folder loads: a row may go between looks.
            try:
                x, y, w, h = extents(s.wait_control(browser, name="^flat$", role="table cell"))
                return (x + w // 3, y + h // 2) if w > 0 else None
            except Exception:  # noqa: BLE001 - a row that went away
                return None
        s.click(*wait_until(row_place, 30, "the folder's row in the tree"))
        s.menu(browser, "View", "Show in Flat View")
        s.wait_title(browser, "^Flat View$", 60)
        s.wait_control(browser, name="^%d items$" % COUNT, role="label", timeout=120)
        names = wait_until(lambda: (shown_names(s, browser) or [None]) if len(shown_names(s, browser) or []) == COUNT
                           else None, 60, "every picture listed")

        assert last_cell_in_sight(s, browser) is False, \
            "the last cell is in sight before End: %r" % (last_cell(s, browser),)
        s.key(browser, "End")
        wait_until(lambda: last_cell_in_sight(s, browser), 30,
                   lambda: "the last cell in sight after End (title %r, list and last cell %r)" % (
                       s.title(browser), last_cell(s, browser)))
        assert s.title(browser) == "Flat View", "the window shows %r after End" % s.title(browser)
        s.key(browser, "Down")
        since = []
        wait_until(lambda: quiet_since(since, s.title(browser) == "Flat View"), 10,
                   lambda: "the flat view kept after Down (title %r)" % s.title(browser))
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
