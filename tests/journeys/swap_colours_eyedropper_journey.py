"""Image > Swap Colours... on a picture of two colours, both picked from the picture
itself while the dialog is open beside its window: a click on the left half gives the first well its
colour; the second well is made current and a click on the right half gives it the other
colour; OK swaps them. Saved and read by Pillow, the two halves have changed places."""

import os

import numpy as np
from PIL import Image

from journey import Session, main, save_as

TITLE = "^Swap Colours$"
LEFT = (200, 30, 40)
RIGHT = (20, 60, 210)


def on_screen(s, win, colour):
    """The screen rectangle (x, y, w, h) of the window's pixels near the colour."""
    shot = np.asarray(Image.open(s.screenshot(os.path.join(s.work, "shot.png"), win)).convert("RGB"),
                      dtype=np.int16)
    ys, xs = np.nonzero(np.abs(shot - np.array(colour)).max(axis=2) <= 12)
    if len(xs) < 100:
        return None
    x, y, _, _ = s.geometry(win)
    return x + int(xs.min()), y + int(ys.min()), int(xs.max() - xs.min()) + 1, int(ys.max() - ys.min()) + 1


def journey():
    from journey import wait_until
    with Session(accessibility=True) as s:
        w, h = 120, 60
        picture = np.zeros((h, w, 3), dtype=np.uint8)
        picture[:, : w // 2] = LEFT
        picture[:, w // 2:] = RIGHT
        path = os.path.join(s.work, "halves.png")
        Image.fromarray(picture).save(path)
        s.launch(path)
        win = s.wait_window(r"^halves\.png")
        wait_until(lambda: on_screen(s, win, LEFT), 30, "the picture on screen")
        s.menu(win, "Image", "Swap Colours...")
        dialog = s.wait_window(TITLE)
        # The dialog opens beside its window: the picture stays in view.
        wx, wy, ww, wh = s.geometry(win)
        wait_until(lambda: s.geometry(dialog)[0] >= wx + ww, 30, "the dialog beside the window (%s, %s)" % (
            s.geometry(dialog), s.geometry(win)))
        left = wait_until(lambda: on_screen(s, win, LEFT), 30, "the left half on screen")
        right = wait_until(lambda: on_screen(s, win, RIGHT), 30, "the right half on screen")
        s.click(left[0] + left[2] // 2, left[1] + left[3] // 2)
        s.press(s.wait_control(dialog, name="^Second colour$"))
        s.click(right[0] + right[2] // 2, right[1] + right[3] // 2)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)

        saved = save_as(s, win, "swapped.png")
        with Image.open(saved) as out:
            got = np.asarray(out.convert("RGB"), dtype=np.int16)
        want = np.zeros_like(got)
        want[:, : w // 2] = RIGHT
        want[:, w // 2:] = LEFT
        worst = int(np.abs(got - want).max())
        assert worst == 0, "the halves did not change places (off by up to %d; left now %s, right %s)" % (
            worst, got[h // 2, 5], got[h // 2, w - 5])


if __name__ == "__main__":
    main(journey)
