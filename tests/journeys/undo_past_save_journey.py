"""A change after undoing past the save is unsaved work: on a one-colour PNG a pen stroke
A, Ctrl+S, Ctrl+Z (the window is edited again), a pen stroke B lower down. The window
stays edited, so Ctrl+W asks; Save in the question writes the picture and closes the
window, and the file holds B and not A (Pillow)."""

import os
import plistlib

from journey import Session, main, toolbox_button, wait_saved, wait_steady, wait_until
from pen_overlay_journey import COLOUR, picture_box
from press_to_ink_journey import PEN_PLACE, Screen, stroke, undo


def journey():
    from PIL import Image
    import numpy as np
    with Session(accessibility=True) as s:
        png = os.path.join(s.work, "page.png")
        Image.new("RGB", (400, 300), COLOUR).save(png)
        config = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"edit last pen width": 8}, f)
        s.launch(png)
        win = s.wait_window(r"^page\.png")
        box = wait_steady(lambda: picture_box(s, win), 90, "the picture on the screen")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.click(*toolbox_button(s, toolbox, PEN_PLACE))
        screen = Screen(s.display)
        try:
            wx, wy, _, _ = s.geometry(win)
            left, top, right, bottom = box
            x = wx + left + (right - left) // 4
            ya, yb = wy + top + (bottom - top) // 3, wy + top + 2 * (bottom - top) // 3
            s.activate(win)
            stroke(s, screen, win, x, ya, "stroke A")
            palettes = tuple(w for w in s.app_windows() if w != win)
            before = os.stat(png).st_mtime_ns
            s.key(win, "ctrl+s")
            wait_saved(s, win, png, before, keep=palettes)
            undo(s, screen, win, x, ya, "stroke A")
            wait_until(lambda: "*" in s.title(win), 30, "the edited mark after undoing past the save")
            # Its ink on the screen, stroke B is a change made: the mark shows at once, or
            # the change was counted as the way back to the saved state.
            stroke(s, screen, win, x, yb, "stroke B", mark_within=5)
        finally:
            screen.close()
        assert "*" in s.title(win), "after stroke B the window is not marked edited: %r" % s.title(win)
        s.key(win, "ctrl+w")
        s.wait_control(name=r"(?s)Do you want to save the changes.*page\.png.*", role="label")
        s.press(s.wait_control(name="^Save$", role="push button"))
        s.wait_no_window(r"^page\.png")
        # Window points to picture points: the view is fitted or at 100 %; the rows of the
        # two strokes are read where they were drawn, as fractions of the picture's height.
        with Image.open(png) as im:
            saved = np.asarray(im.convert("RGB")).astype(int)
        height = saved.shape[0]
        dark = (abs(saved - np.array(COLOUR)).sum(-1) > 60)
        row_a, row_b = height // 3, 2 * height // 3
        near = lambda row: dark[max(0, row - 6):row + 7].any()
        assert near(row_b), "the saved file lacks stroke B"
        assert not near(row_a), "the saved file still holds stroke A, which was undone"


if __name__ == "__main__":
    main(journey)
