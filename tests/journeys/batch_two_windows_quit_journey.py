"""Two browser windows in Convert and Modify, each with its own batch list: both open
A.odaction (Grayscale, Minimize Color Table), then the second window's list is changed (its
second function dragged above the first). Ctrl+Q asks about the second window's changed
list, once; Escape keeps the program and the change. Ctrl+Q again and Don't Save ends the
program with no further question (the first window's list is as opened), and the stored
batch list in the preferences file (plistlib) is still the first window's, A's order."""

import os

from auto_convert_reorder_journey import drag
from batch_alpha_format_journey import batch_file
from batch_changed_open_asks_journey import function, stored_order
from convert_run_journey import open_convert_window
from journey import Session, extents, idle_before, keyed_batch, main, wait_until

QUESTION = r"(?s).*save the changes to the batch of Convert and Modify.*"
LISTED = ["Grayscale", "Minimize Color Table"]
MOVED = ["Minimize Color Table", "Grayscale"]


def two_windows_one_changed(s):
    """Two browser windows in Convert and Modify, both with A.odaction's list, the second's
    changed by a drag: (the program, the first window, the second, a function giving each
    window's list of function names)."""
    pictures = os.path.join(s.home, "Pictures")
    os.makedirs(pictures)
    a = os.path.join(s.home, "A.odaction")
    with open(a, "wb") as f:
        f.write(keyed_batch([function("Grayscale", 3, "ODGrayscaleBatchController", grayscale=1, useDither=0),
                             function("Minimize Color Table", 11, "ODMinimizeColorTableBatchController")]))
    app = s.launch("-browser", pictures)
    first = s.wait_front_window(".", min_width=800)

    def lists():
        """Each Convert and Modify window's function names, as found on the bus (both
        windows have the same title and, maximized, the same place: told apart by
        their accessible trees)."""
        found = []

        def walk(node, names, depth=0):
            try:
                count = node.get_child_count()
            except Exception:  # noqa: BLE001 - gone meanwhile
                return
            for i in range(count):
                try:
                    child = node.get_child_at_index(i)
                    role = child.get_role_name() if child else ""
                except Exception:  # noqa: BLE001
                    continue
                if child is None or role == "menu bar" or depth > 40:
                    continue
                if role == "table cell" and (child.get_name() or "") in LISTED:
                    names.append(child.get_name())
                walk(child, names, depth + 1)
        for top, name in s._top_levels():
            if name == "Convert and Modify":
                names = []
                walk(top, names)
                found.append(names)
        return sorted(found)

    open_convert_window(s, first)
    batch_file(s, first, 1, a, "^Open Batch$")
    done = lambda: lists() == [LISTED]
    wait_until(done, 30, "the functions of A in the batch list", doomed=idle_before(s, done, "A's functions"))
    before = set(s.windows("."))
    s.menu(first, "File", "New Browser Window")
    shown = lambda: [w for w in s.windows(".") if w not in before and s.geometry(w)[2] >= 800]
    second = wait_until(shown, 60, "a second browser window",
                        doomed=idle_before(s, shown, "the second browser window"))[0]
    open_convert_window(s, second)
    s.wait_title(second, "^Convert and Modify$")
    # A new window starts from the kept list.
    done = lambda: lists() == [LISTED, LISTED]
    wait_until(done, 30, "A's functions in both windows", doomed=idle_before(s, done, "both windows' lists"))
    # The second window is in front, over the first: its rows are the ones on the screen.
    rows = {c.get_name(): extents(c) for c in s.controls(second, role="table cell") if c.get_name() in LISTED}
    top, lower = rows["Grayscale"], rows["Minimize Color Table"]
    drag(s, (lower[0] + lower[2] // 2, lower[1] + lower[3] // 2), (top[0] + top[2] // 2, top[1] + 3))
    # One window changed, the other's list as it was.
    moved = lambda: lists() == sorted([LISTED, MOVED])
    wait_until(moved, 30, "the dragged function above the first in one window",
               doomed=idle_before(s, moved, "the drag"))
    return app, first, second, lists


def asked_and_kept(s, app, window, key, what, while_asked, doomed=None):
    """Presses key in the window with its changed list, waits for the question about it
    (what it is called; doomed, a reason it cannot come), answers Escape and waits for the
    question to close: the function telling that the program has ended, while_asked saying
    what it did meanwhile."""
    def ended():
        if app.poll() is None:
            return None
        app.end_judged = True
        return "the program ended (status %d) %s" % (app.returncode, while_asked)

    s.key(window, key)
    question = wait_until(lambda: s.control(name=QUESTION, role="label"), 30, what,
                          doomed=lambda: ended() or (doomed() if doomed else None))
    print("asked: %r" % question.get_name())
    s.key(None, "Escape")
    closed = lambda: not s.control(name=QUESTION, role="label")
    wait_until(closed, 30, "the question to close", doomed=ended)
    return ended


def journey():
    with Session(accessibility=True) as s:
        app, first, second, lists = two_windows_one_changed(s)
        ended = asked_and_kept(s, app, second, "ctrl+q", "the question about the second window's batch",
                               "without asking about the changed batch")
        assert app.poll() is None, "Escape let the quit go on"
        assert lists() == sorted([LISTED, MOVED]), "Escape did not keep the changed list: %r" % lists()

        s.key(second, "ctrl+q")
        wait_until(lambda: s.control(name=QUESTION, role="label"), 30, "the question again", doomed=ended)
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        # The windows close: the first close of Convert and Modify in a run offers its help
        # note (no question about the work), answered OK.
        note = "^Select the pictures in the left browser.*"
        ending = lambda: app.poll() is not None or s.control(name=note, role="label")
        wait_until(ending, 60, "the program's end or the help note",
                   doomed=idle_before(s, ending, "the program's end or the help note"))
        if app.poll() is None:
            s.press(s.wait_control(name="^OK$", role="push button"))
        assert s.wait_exit(app, 60) == 0, "the program did not end after Don't Save (another question?)"
        assert stored_order(s) == LISTED, "the stored list is not the first window's: %r" % stored_order(s)


if __name__ == "__main__":
    main(journey)
