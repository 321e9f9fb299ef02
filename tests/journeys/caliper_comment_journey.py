"""The caliper writes its measurement into the picture's comment: H chooses the caliper
rule, and a drag of 100 pixels across the picture measures a line length, which the
information palette shows and the saved PNG keeps as its comment (read by Pillow):
"Line length:" with a tab, the length with two decimals and the unit. A second drag
starts a line of its own."""

import os
import re

from journey import Session, main, press_drag, solid_picture_box, wait_saved, wait_steady, wait_until

BLUE = (30, 90, 200)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "measure.png")
        Image.new("RGB", (240, 180), BLUE).save(path)
        s.launch(path)
        win = s.wait_window(r"measure\.png")
        box = wait_steady(lambda: solid_picture_box(s, win, BLUE), 60, "the picture on the screen")
        assert box[2] - box[0] >= 236, "the picture is not shown at 100 %%: %s" % (box,)
        s.key(win, "h")
        wx, wy, _, _ = s.geometry(win)
        x0, y0 = wx + box[0], wy + box[1]
        press_drag(s, (x0 + 20, y0 + 60), (x0 + 120, y0 + 60), sync=True)
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the measurement")
        info = s.wait_window("^Information$")
        press_drag(s, (x0 + 20, y0 + 100), (x0 + 20, y0 + 150), sync=True)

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
