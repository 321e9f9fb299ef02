"""The image verifier over a folder of 500 photos, five of them cut short: switched on
through the Preferences window's "Verify images in the background" by a click, the folder
added with the browser's Image Verification tab's "Add…" button and the folder panel typed
into. The checks end with every photo checked and the five cut ones as damaged (each is
decoded to its end, and a JPEG cut short never reaches it): the store
(sqlite3 on its file) holds a record per file with the SHA-1 hashlib computes, and a click
on the folder row's status marks opens the popup saying "500 image(s) checked", "5 damaged
image(s)" and "0 warnings:". After kill -9 and a restart the results
are still there and nothing is checked again; a store overwritten with random bytes is set
aside as iv.storedata.damaged and a new one filled again. (The count is what the journey
checks, not the size: the photos are small.)"""

import hashlib
import os
import plistlib
import re
import sqlite3
import time

from PIL import Image

from journey import Session, extents, fill_folder_panel, main, wait_until
from preferences_sections_journey import PAGES, find_switch, open_preferences, plist_path, quit_program

COUNT = 500
CUT = 5


def store_rows(path):
    """(name, lastCheckType, statusFormat, statusChecksum, checkSum, checkedDate) of the
    store's file records, read by sqlite3 beside the running program."""
    if not os.path.exists(path):
        return []
    try:
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10) as db:
            return db.execute("SELECT name, lastCheckType, statusFormat, statusChecksum, checkSum, checkedDate"
                              " FROM file_item WHERE isFolder = 0").fetchall()
    except sqlite3.DatabaseError:
        return []


def all_checked(path):
    rows = store_rows(path)
    return len(rows) == COUNT and all(r[1] >= 1 for r in rows)


def unpaced_checker(s):
    """The checker's pace for a journey, in the preferences file before the program
    starts: no pause between checks. The store's path."""
    os.makedirs(os.path.dirname(plist_path(s)), exist_ok=True)
    with open(plist_path(s), "wb") as f:
        plistlib.dump({"ODBrowserVerifyMinDelay": 0.0, "ODBrowserVerifyLoadFactor": 0.9}, f)
    return os.path.join(s.home, ".cache", "Ordalith", "iv.storedata")


def show_tab(s, browser):
    """Clicks the folder pane's Image Verification tab once the window has settled; fails
    when the click did not select it."""
    from journey import _atspi
    s.settled_geometry(browser)
    tab = s.wait_control(browser, name="Image Verification", role="page tab")
    # A click where the pointer already is (the last launch's click on the tab) waits for
    # a motion that never comes: the two launches click the tab at two places.
    selected = _atspi().StateType.SELECTED

    def click():
        # Each try at another third of the tab, so no click lands where the pointer is.
        x, y, w, h = extents(tab)
        show_tab.turn = 1 - getattr(show_tab, "turn", 0)
        if not tab.get_state_set().contains(selected):
            s.click(x + w * (1 + show_tab.turn) // 3, y + h // 2)

    # A click a loaded machine lost is made again, as a user would.
    if not s._tried(click, lambda: tab.get_state_set().contains(selected), "the Image Verification tab selected"):
        raise AssertionError("three clicks left the Image Verification tab unselected (it is %s; windows: %r)" % (
            ", ".join(st.value_nick for st in tab.get_state_set().get_states()), [s.title(w) for w in s.app_windows()]))


def relaunch_after_kill(s, app, folder):
    """Kills the program outright and starts it again over the folder; answers the note
    on the unclean end (and nothing else) with its OK. The program and its browser."""
    app.kill()
    app.wait()
    app = s.launch("-browser", folder)
    browser = s.wait_window("^verify$")
    s.wait_control(None, name="Ordalith did not quit normally last time.*", role="label")
    s.press(s.wait_control(None, name="OK", role="push button"))
    wait_until(lambda: not s.controls(None, name="Ordalith did not quit normally.*", role="label"), 30,
               "the note on the unclean end to close")
    return app, browser


def wait_counts(s, window, folder, lines, timeout=60):
    """Clicks the status marks at the right end of the folder's row in the tree once and
    waits for the counts popup to show the lines (it follows new counts while it is open);
    a time-out names what it showed. Escape closes it."""
    name = os.path.basename(folder)
    tree = s.wait_control(window, name="Image Verification Folders")
    row = s.wait_control(window, name=re.escape(name), role="table cell")
    x, y, w, h = extents(row)
    tx, ty, tw, th = extents(tree)
    # The marks sit at the row's right end, the tree's.
    s.click(min(x + w, tx + tw) - 12, y + h // 2)
    try:
        for line in lines:
            s.wait_control(None, name=re.escape(line), role="label", timeout=timeout)
    except TimeoutError:
        labels = [c.get_name() for c in s.controls(None, role="label") if "image(s)" in (c.get_name() or "")]
        raise AssertionError("the popup shows %r, not %r" % (labels, lines)) from None
    popup = s.wait_window("^Verification Details$")
    s.key(popup, "Escape")
    s.wait_no_window("^Verification Details$")


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "verify")
        os.makedirs(folder)
        for i in range(COUNT):
            Image.new("RGB", (96, 64), (i % 256, (i * 7) % 256, 90)).save(
                os.path.join(folder, "photo%03d.jpg" % i), quality=80)
        for i in range(CUT):
            path = os.path.join(folder, "photo%03d.jpg" % i)
            with open(path, "rb") as f:
                head = f.read(300)
            with open(path, "wb") as f:
                f.write(head)
        digests = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                digests[name] = hashlib.sha1(f.read()).digest()
        store = unpaced_checker(s)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^verify$")
        open_preferences(s, browser)
        switch = find_switch(s, "Verify images in the background")
        s.press(switch)
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        show_tab(s, browser)
        s.press(s.wait_control(browser, name="Add…", role="push button"))
        panel = s.wait_window("Add Folder to Image Verification")
        fill_folder_panel(s, panel, "Add Folder to Image Verification", folder)

        cut = {"photo%03d.jpg" % i for i in range(CUT)}

        def checked_wrong():
            # A photo whose check is stored with the wrong result will not be checked
            # again: the wait ends at once, naming it (a cut photo whose decoder's
            # warnings were ignored, stored as sound).
            wrong = sorted(r[0] for r in store_rows(store) if r[1] >= 1 and r[2] != (4 if r[0] in cut else 2))
            return "the store holds wrong format results for %s" % wrong[:10] if wrong else None
        wait_until(lambda: all_checked(store), 300, lambda: "every photo checked in the store (%d of %d so far)" % (
            sum(1 for r in store_rows(store) if r[1] >= 1), COUNT), doomed=checked_wrong)
        rows = {r[0]: r for r in store_rows(store)}
        wrong = [n for n, r in rows.items() if r[2] != (4 if n in cut else 2)]
        assert not wrong, "format results wrong for %s" % sorted(wrong)[:10]
        unlike = [n for n, r in rows.items() if r[4] != digests[n]]
        assert not unlike, "stored checksums differ from hashlib's SHA-1 for %s" % sorted(unlike)[:10]
        lines = ["%d image(s) checked" % COUNT, "%d damaged image(s)" % CUT, "0 warnings:"]
        wait_counts(s, browser, folder, lines)

        # Killed outright: the results were committed as they came.
        checked_dates = {n: r[5] for n, r in rows.items()}
        app, browser = relaunch_after_kill(s, app, folder)
        show_tab(s, browser)
        wait_counts(s, browser, folder, lines)
        # The monitor has listed the folder again by the time its line shows; a few
        # seconds more would let a re-check show.
        deadline = time.time() + 5
        while time.time() < deadline:
            again = {r[0]: r[5] for r in store_rows(store)}
            assert again == checked_dates, "files were checked again after the restart: %s" % sorted(
                n for n in again if again[n] != checked_dates.get(n))[:10]
            time.sleep(0.5)

        # A store overwritten with rubbish: set aside, and a new one filled again.
        quit_program(s, browser, app)
        for suffix in ("-wal", "-shm"):
            if os.path.exists(store + suffix):
                os.remove(store + suffix)
        rubbish = os.urandom(8192)
        with open(store, "wb") as f:
            f.write(rubbish)
        app = s.launch("-browser", folder)
        s.wait_window("^verify$")
        wait_until(lambda: os.path.exists(store + ".damaged"), 60, "the damaged store set aside")
        with open(store + ".damaged", "rb") as f:
            assert f.read() == rubbish, "the damaged store was not kept as it was"
        # The root locations were in the damaged store: none is restored, and the new
        # store is a working, empty one.
        wait_until(lambda: os.path.exists(store) and store_rows(store) == [] and
                   sqlite3.connect(store).execute("PRAGMA quick_check").fetchone()[0] == "ok",
                   60, "a new, working store")


if __name__ == "__main__":
    main(journey)
