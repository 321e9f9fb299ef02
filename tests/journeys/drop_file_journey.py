"""A PNG file dragged from another program (a small XDND drag source, as a file manager
is one) onto the image view is pasted where it was dropped, kept inside the image: a
100 x 50 picture dropped at image point (110, 70) of a 120 x 80 image (y upwards) lands
with its left edge at x 20 and its top on the image's top; the saved file (read by
Pillow) holds its pixels there and the image untouched around it. A text file dropped the
same way is refused and changes nothing."""

import os
import subprocess
import sys

from journey import Session, main, wait_saved, wait_steady, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
GREY = (40, 150, 200)


def picture_box(s, win, colour):
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    ys, xs = np.nonzero(abs(a - np.array(colour)).sum(-1) <= 6)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def journey():
    from PIL import Image
    import numpy as np
    with Session() as s:
        path = os.path.join(s.work, "target.png")
        Image.new("RGB", (120, 80), GREY).save(path)
        dropped = os.path.join(s.work, "dropped.png")
        source = np.zeros((50, 100, 3), np.uint8)
        source[..., 0] = np.arange(100, dtype=np.uint8)[None, :] * 2 + 20
        source[..., 1] = np.arange(50, dtype=np.uint8)[:, None] * 4 + 10
        source[..., 2] = 200
        Image.fromarray(source).save(dropped)
        notes = os.path.join(s.work, "notes.txt")
        with open(notes, "w") as f:
            f.write("no picture here\n")

        s.launch(path)
        win = s.wait_window(r"target\.png")
        box = wait_steady(lambda: picture_box(s, win, GREY), 60, "the picture on the screen")
        wx, wy, _, _ = s.geometry(win)
        # Image point (110, 70) counted from the bottom: 10 pixels from the top.
        at = (wx + box[0] + 110, wy + box[1] + 10)

        def drop(file):
            """Drags the file from the helper program onto the view: its exit status."""
            return subprocess.run([sys.executable, os.path.join(HERE, "xdnd_source.py"), str(win), str(at[0]),
                                   str(at[1]), file], env=s.env(), capture_output=True, timeout=90).returncode

        assert drop(dropped) == 0, "the PNG file's drop was not accepted"
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the drop")

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before)
        with Image.open(path) as out:
            a = np.asarray(out.convert("RGB"))
        assert (a[0:50, 20:120] == source).all(), "the dropped picture is not at (20, 0) from the top left"
        assert (a[:, 0:20] == GREY).all() and (a[50:, :] == GREY).all(), "the picture changed outside the drop"

        # A text file is refused and changes nothing. It comes after the picture's drop: a loaded program has been seen to take a drag
        # that came just after a refused one for the refused one (the toolkit reading the late
        # answers of the first drag's source as the second's).
        assert drop(notes) == 1, "the text file's drop was not refused"
        assert "*" not in s.title(win), "a text file dropped changed the picture"


if __name__ == "__main__":
    main(journey)
