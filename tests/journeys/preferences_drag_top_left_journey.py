"""Preferences > General > Selection: a picture dragged from another program (a small XDND
drag source, as a file manager is one) onto the image view lands where it was dropped
while "Drag into the top left corner" is off; the switch, found through the Preferences
window's search, turned on and stored with OK (plistutil reads the preferences file), a
second picture dropped at the same point lands in the image's top left corner. The saved
file (read by Pillow) holds the first picture at the drop point, the second at (0, 0)."""

import os
import subprocess
import sys

from drop_file_journey import picture_box
from journey import Session, is_checked, main, stored_preference, wait_saved, wait_steady, wait_until
from preferences_sections_journey import PAGES, find_switch, open_preferences

HERE = os.path.dirname(os.path.abspath(__file__))
GREY = (40, 150, 200)
SWITCH = "Drag into the top left corner"
KEY = "edit drag into top left"
W, H, PW, PH = 160, 100, 40, 30
# The drop point, image point (100, 20) counted from the bottom: with the switch off the
# picture's bottom left corner goes there, its top left at (100, 50) from the top.
DROP, LANDS = (100, 20), (100, 50)


def picture(red, blue):
    """A picture no two pixels of which agree, told from the other by its colours."""
    import numpy as np
    a = np.zeros((PH, PW, 3), np.uint8)
    a[..., 0] = red + np.arange(PW, dtype=np.uint8)[None, :]
    a[..., 1] = 10 + np.arange(PH, dtype=np.uint8)[:, None] * 4
    a[..., 2] = blue
    return a


def where(saved, part):
    """The top left corners (x, y from the top) at which the saved picture holds part."""
    import numpy as np
    found = []
    for y in range(H - PH + 1):
        for x in range(W - PW + 1):
            if (saved[y, x] == part[0, 0]).all() and (saved[y:y + PH, x:x + PW] == part).all():
                found.append((x, y))
    return found


def turn_on(s, win):
    """The switch found through the Preferences window's search, turned on, OK pressed."""
    open_preferences(s, win)
    switch = find_switch(s, SWITCH)
    assert not is_checked(switch), "%r is on before it was turned on" % SWITCH
    s.press(switch)
    wait_until(lambda: is_checked(switch), 10, "%r to be on" % SWITCH)
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)
    wait_until(lambda: stored_preference(s, KEY) in (True, 1), 30, "%r true in the preferences file" % KEY)


def journey():
    from PIL import Image
    import numpy as np
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "target.png")
        Image.new("RGB", (W, H), GREY).save(path)
        first, second = picture(20, 230), picture(120, 60)
        files = []
        for name, a in (("first.png", first), ("second.png", second)):
            files.append(os.path.join(s.work, name))
            Image.fromarray(a).save(files[-1])

        app = s.launch(path)
        win = s.wait_window(r"target\.png")
        box = wait_steady(lambda: picture_box(s, win, GREY), 60, "the picture on the screen")
        wx, wy, _, _ = s.geometry(win)
        at = (wx + box[0] + DROP[0], wy + box[1] + H - DROP[1])

        def drop(file):
            """Drags the file from the helper program onto the view and waits for its end."""
            status = subprocess.run([sys.executable, os.path.join(HERE, "xdnd_source.py"), str(win), str(at[0]),
                                     str(at[1]), file], env=s.env(), capture_output=True, timeout=60).returncode
            assert status == 0, "the drop of %s was %s" % (os.path.basename(file),
                                                           "refused" if status == 1 else "not answered")

        drop(files[0])
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the first drop")
        turn_on(s, win)
        drop(files[1])

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before)
        with Image.open(path) as out:
            saved = np.asarray(out.convert("RGB"))
        assert saved.shape == (H, W, 3), "the saved picture is %s, not %d x %d" % (saved.shape, W, H)
        got = where(saved, second)
        assert got == [(0, 0)], "the picture dropped with %r on is at %s (x, y from the top left), not in the " \
            "top left corner (0, 0)" % (SWITCH, got or "no place")
        got = where(saved, first)
        assert got == [LANDS], "the picture dropped with %r off is at %s (x, y from the top left), not at %s" % (
            SWITCH, got or "no place", LANDS)
        rest = np.ones((H, W), bool)
        rest[0:PH, 0:PW] = rest[LANDS[1]:LANDS[1] + PH, LANDS[0]:LANDS[0] + PW] = False
        assert (saved[rest] == GREY).all(), "the picture changed outside the two drops"

        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"


if __name__ == "__main__":
    main(journey)
