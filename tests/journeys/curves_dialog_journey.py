"""Adjust > Curves... on a grey ramp: the middle of the curve dragged up from level 128 to
200 and OK brightens the saved file's mid-tones by the curve (128 near 200) while black
and white stay; the curve dragged again and Cancel leaves the picture as the first OK left
it (the same pixels saved again)."""

import os

from journey import Session, extents, full_size, main, save_as, wait_until
from photos import grey_levels, grey_ramp

TITLE = "^Curves$"
# The editor's grid starts 27.5 points in from its left and bottom edges; it is 289 high.
GRID_OFFSET = 27.5
VIEW_HEIGHT = 289


def drag_curve(s, win, from_level, to_level):
    s.menu(win, "Adjust", "Curves...")
    dialog = s.wait_window(TITLE)
    view = s.wait_control(dialog, name="^Curve editor$")
    x, y, w, h = extents(view)
    wait_until(lambda: extents(view)[2] > 200, 30, "the curve editor laid out")
    x, y, w, h = extents(view)
    px = x + int(GRID_OFFSET + from_level)
    py = y + int(h - (GRID_OFFSET + from_level))
    ty = y + int(h - (GRID_OFFSET + to_level))
    s.activate(dialog)
    s.run(["xdotool", "mousemove", "--sync", str(px), str(py), "mousedown", "1"])
    for step in range(1, 9):
        s.run(["xdotool", "mousemove", "--sync", str(px), str(py + (ty - py) * step // 8)])
    s.run(["xdotool", "mouseup", "1"])
    return dialog


def journey():
    with Session(accessibility=True) as s:
        rows = 40 if full_size() else 8
        source = grey_ramp(os.path.join(s.work, "ramp.png"), rows)
        s.launch(source)
        win = s.wait_window(r"^ramp\.png")

        drag_curve(s, win, 128, 200)
        s.press(s.wait_control(s.wait_window(TITLE), name="^OK$", role="push button"))
        s.wait_no_window(TITLE)
        curved = save_as(s, win, "curved.png")
        after = grey_levels(curved)
        at = lambda level: after[level]  # first row: the level is the column
        assert abs(at(128) - 200) <= 4, "level 128 gave %d, not about 200" % at(128)
        assert at(0) <= 2 and at(255) >= 253, "the ends moved (%d, %d)" % (at(0), at(255))
        assert all(at(v) >= v for v in range(20, 236)), "a mid-tone got darker"

        dialog = drag_curve(s, win, 64, 20)
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(TITLE)
        assert grey_levels(save_as(s, win, "cancelled.png")) == after, "Cancel changed the picture"


if __name__ == "__main__":
    main(journey)
