"""Collecting photos in the drop area by dragging them there from the browser's grid:
three photos selected in the grid and dragged onto the strip become its three entries;
the second one dragged inside the strip to the left half of the first becomes the first;
Delete takes the selected entry out of the strip and leaves its file in place; after
Quit, a plain launch shows the browser again with its drop area holding the entries left
(the entries are read through the accessibility tree, the files with os.path)."""

import os
import re

import photos
from journey import (PROGRAM_BUS_NAME, PROGRAM_BUS_ROOT, Session, drag_with_pointer, extents, is_showing, main,
                     program_call, shown_entry, wait_until)


def drop_area(s, browser):
    """The drop area's list (not the tool strip's button of the same name), or None."""
    return next((c for c in s.controls(browser, name="Drop Area", role="list")
                 if extents(c)[3] > 40 and is_showing(c)), None)


def entries(area):
    """The names of the strip's entries, in their order."""
    names = []
    for i in range(area.get_child_count()):
        c = area.get_child_at_index(i)
        if c is not None and c.get_role_name() == "list item":
            names.append(c.get_name())
    return names


def grid_cell(s, browser, name):
    for grid in s.controls(browser, name="Items", role="list"):
        if extents(grid)[2] <= 0 or not is_showing(grid):
            continue
        for i in range(grid.get_child_count()):
            c = grid.get_child_at_index(i)
            if c is not None and c.get_role_name() == "list item" and c.get_name() == name:
                return c
    return None


def selection(s):
    """The names of the photos the browser selects, as its window object on the session
    bus tells them (the grid's cells do not say on the accessibility bus)."""
    windows = re.findall(r"'(%s/window/\d+)'" % PROGRAM_BUS_ROOT, program_call(s, "Windows"))
    for path in windows:
        if "'browser'" in program_call(s, "GetWindowType", path=path, interface=PROGRAM_BUS_NAME + ".Window"):
            chosen = program_call(s, "GetSelection", path=path, interface=PROGRAM_BUS_NAME + ".Window")
            return {os.path.basename(uri) for uri in re.findall(r"'file://([^']+)'", chosen)}
    return set()


def centre(control):
    x, y, w, h = extents(control)
    return x + w // 2, y + h // 2


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "collect")
        names = photos.camera_folder(folder, 5, (320, 240), distinct=5)
        app = s.launch("-browser", folder)
        browser = s.wait_window("^collect$")
        s.menu(browser, "View", "Show Drop Area")
        area = wait_until(lambda: drop_area(s, browser), 30, "the drop area to open", interval=0.3)

        # Three photos selected in the grid (a click, then Ctrl+clicks) and dragged from
        # the last of them onto the strip.
        # Each click's selection is waited for before the next click and the drag: a drag
        # begun before the program took the last Ctrl+click carries the photos selected by
        # then, and leaves the strip short.
        # Each cell's place is read where the grid shows it at the click: a cell found
        # before may have gone from the bus as the grid made its rows anew.
        for n in names[:3]:
            wait_until(lambda n=n: grid_cell(s, browser, n), 30, "the cell of " + n)

        def cell_middle(n):
            return s.found_middle(lambda: shown_entry(s, browser, n, count=len(names), timeout=30), 30,
                                  "the cell of " + n)

        def selected():
            return [n for n in names if n in selection(s)]
        s.activate(browser)
        s.click(*cell_middle(names[0]))
        for i, name in enumerate(names[:3], 1):
            if i > 1:
                x, y = cell_middle(name)
                s.run(["xdotool", "mousemove", "--sync", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup",
                       "ctrl"])
            # A photo selected that was not clicked, or one clicked before that is no longer
            # selected (a click that chose one instead of adding it), stays so.
            wait_until(lambda i=i: selected() == names[:i], 30,
                       lambda i=i: "the grid's selection %s (it selects %s)" % (names[:i], selected()),
                       doomed=lambda i=i: (lambda now: (set(now) - set(names[:i]) or set(names[:i - 1]) - set(now))
                                           and "the grid selects %s" % now)(selected()))
        ax, ay, aw, ah = extents(area)
        drag_with_pointer(s, cell_middle(names[2]), (ax + aw - 10, ay + ah // 2), "three photos")
        # A photo in the strip that was not dragged there is another drop's doing: no wait
        # brings the three then.
        wait_until(lambda: sorted(entries(area)) == sorted(names[:3]), 30,
                   lambda: "the three photos %s in the drop area (it holds %s)" % (names[:3], entries(area)),
                   doomed=lambda: (lambda held: held - set(names[:3]) and "the drop area holds %s" % sorted(held))(
                       set(entries(area))))
        first_three = entries(area)

        # The second entry (the strip's squares fill its height, so the third may lie
        # beyond its scroller), selected and dragged to the left half of the first,
        # becomes the first.
        def entry(i):
            return area.get_child_at_index(i)
        x0, y0, w0, h0 = extents(entry(0))
        s.click(*centre(entry(1)))
        drag_with_pointer(s, centre(entry(1)), (x0 + w0 // 4, y0 + h0 // 2), "the second entry")
        reordered = [first_three[1], first_three[0], first_three[2]]
        wait_until(lambda: entries(area) == reordered, 30, "the second entry first: %s" % reordered)

        # Delete takes the selected entry (the one just dragged) out; its file stays.
        s.click(*centre(entry(0)), keys_follow=True)
        s.key(browser, "Delete")
        wait_until(lambda: entries(area) == reordered[1:], 30, "the entry taken out")
        assert os.path.exists(os.path.join(folder, reordered[0]))

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0

        # A plain launch brings the browser back with its drop area and the two entries
        # left in it, in their order.
        again = s.launch()
        browser = s.wait_window("^collect$")
        area = wait_until(lambda: drop_area(s, browser), 30, "the drop area back after the launch", interval=0.3)
        wait_until(lambda: entries(area) == reordered[1:], 30, "the two entries back: %s" % reordered[1:])
        s.key(browser, "ctrl+q")
        assert s.wait_exit(again, 60) == 0


if __name__ == "__main__":
    main(journey)
