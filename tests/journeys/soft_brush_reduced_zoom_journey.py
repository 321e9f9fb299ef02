"""A soft-brush drag on a picture shown at a quarter of its size (a camera-size JPEG
fitted into its window): the stroke shows on the screen while the button is still down
and after the release (the window read by Pillow, against a grab before the drag), and
the PNG saved afterwards holds it where the drag went (image pixels under the pointer's
path dark, the corners untouched)."""

import os
import plistlib

from brush_palettes_journey import choose_sub_tool
from journey import Session, full_size, main, save_as, wait_steady, wait_until
from pen_overlay_journey import COLOUR, inked, picture_box, shot

SOFT_BRUSH = 0  # its place in the group's column of sub-tools
DIAMETER = 160  # image pixels: 40 on the screen at a quarter


def journey():
    from PIL import Image
    import numpy as np
    # At least four image pixels to a screen pixel in either build's window.
    width, height = (6000, 4000) if full_size() else (4800, 3200)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "photo.jpg")
        Image.new("RGB", (width, height), COLOUR).save(path, quality=95)
        config = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODToolBrushDiameter": float(DIAMETER), "ODToolBrushHardness": 1.0,
                           "ODToolBrushFlow": 1.0, "ODToolBrushAlpha": 1.0, "ODToolBrushSpacing": 0.25}, f)
        s.launch(path)
        win = s.wait_window(r"photo\.jpg")
        box = wait_steady(lambda: picture_box(s, win), 90, "the picture on the screen")
        scale = width / (box[2] - box[0])  # image pixels per screen pixel
        assert scale >= 3.5, "the picture is shown at %.0f %%, not reduced to a quarter" % (100 / scale)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        choose_sub_tool(s, toolbox, SOFT_BRUSH)
        s.activate(win)
        before = shot(s, win)
        # A horizontal drag along the middle of the picture, in twelve moves.
        wx, wy, _, _ = s.geometry(win)
        y = (box[1] + box[3]) // 2
        xs = [box[0] + (box[2] - box[0]) * (2 + k) // 16 for k in range(13)]
        s.run(["xdotool", "mousemove", "--sync", str(wx + xs[0]), str(wy + y), "mousedown", "1"])
        for x in xs[1:]:
            s.run(["xdotool", "mousemove", "--sync", str(wx + x), str(wy + y)])
        wait_until(lambda: all(inked(shot(s, win), before, x, y) for x in xs[1:-1]), 60,
                   "the soft-brush stroke on the screen before the release")
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the stroke")
        wait_until(lambda: all(inked(shot(s, win), before, x, y) for x in xs[1:-1]), 60,
                   "the soft-brush stroke on the screen after the release")

        drawn = np.asarray(Image.open(save_as(s, win, "drawn.png", timeout=180)).convert("RGB")).astype(int)
        assert drawn.shape == (height, width, 3), "the saved picture is %s" % (drawn.shape,)
        iy = int((y - box[1]) * scale)
        reach = DIAMETER // 2 + int(scale) + 2
        for x in xs[1:-1]:
            ix = int((x - box[0]) * scale)
            column = drawn[max(0, iy - reach):iy + reach, ix]
            assert (column.sum(-1) < 90).sum() >= DIAMETER // 4, \
                "no stroke in the saved picture at (%d, %d): %s" % (ix, iy, column[::16].tolist())
        shown = tuple(int(v) for v in drawn[5, 5])
        assert max(abs(a - b) for a, b in zip(shown, COLOUR)) <= 2, "the picture opened as %s" % (shown,)
        for cx, cy in ((width - 5, 5), (5, height - 5), (width - 5, height - 5)):
            assert tuple(drawn[cy, cx]) == shown, "the corner (%d, %d) changed: %s" % (cx, cy, drawn[cy, cx])


if __name__ == "__main__":
    main(journey)
