"""The caliper writes its measurement into the picture's comment: H chooses the caliper
rule, and a drag of 100 pixels across the picture measures a line length, which the
information palette shows and the saved PNG keeps as its comment (read by Pillow):
"Line length:" with a tab, the length with two decimals and the unit. A second drag
starts a line of its own."""

import os
import re

from journey import Session, main, wait_saved, wait_steady, wait_until

BLUE = (30, 90, 200)


def picture_box(s, win):
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a - np.array(BLUE)).sum(-1) <= 6)
    xs, = np.nonzero(mask.sum(0) >= 100)
    ys, = np.nonzero(mask.sum(1) >= 100)
    if len(xs) < 100 or len(ys) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def drag(s, start, end):
    s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
    for step in range(1, 11):
        s.run(["xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // 10),
               str(start[1] + (end[1] - start[1]) * step // 10)])
    s.run(["xdotool", "mouseup", "1"])


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "measure.png")
        Image.new("RGB", (240, 180), BLUE).save(path)
        s.launch(path)
        win = s.wait_window(r"measure\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= 236, "the picture is not shown at 100 %%: %s" % (box,)
        s.key(win, "h")
        wx, wy, _, _ = s.geometry(win)
        x0, y0 = wx + box[0], wy + box[1]
        drag(s, (x0 + 20, y0 + 60), (x0 + 120, y0 + 60))
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the measurement")
        info = s.wait_window("^Information$")
        drag(s, (x0 + 20, y0 + 100), (x0 + 20, y0 + 150))

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(info,))
        with Image.open(path) as out:
            comment = out.text.get("Comment", "")
        lines = comment.split("\n")
        assert len(lines) == 3 and lines[2] == "", "the comment is not two measured lines: %r" % comment
        for line, length in zip(lines, (100, 50)):
            found = re.fullmatch(r"Line length:\t(\d+\.\d\d) pixel", line)
            assert found, "not a line length in pixels: %r" % line
            assert abs(float(found.group(1)) - length) <= 1, "measured %s, drawn %d" % (found.group(1), length)


if __name__ == "__main__":
    main(journey)
