"""A pen drag on a camera-size JPEG with a 20-pixel pen (the last pen width, kept in the
preferences as the user left it): the stroke shows on the screen while the button is
still down (the root window read by Pillow, against a grab before the drag), and the PNG
saved after the release holds it where the drag went (image pixels under the pointer's
path dark, the corners untouched); Edit > Undo gives back the picture: a second PNG saved
after it is the original colour everywhere."""

import os
import plistlib

from journey import Session, full_size, main, save_as, toolbox_button, wait_steady, wait_until

COLOUR = (200, 220, 240)  # one colour: every JPEG decoder gives it back exactly
PEN_PLACE = 4  # the pen: row 2, left column
PEN_WIDTH = 20


def shot(s, win):
    from PIL import Image
    import numpy as np
    return np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)


def picture_box(s, win, colour=COLOUR):
    import numpy as np
    a = shot(s, win)
    ys, xs = np.nonzero(abs(a - np.array(colour)).sum(-1) <= 9)
    if len(xs) < 1000:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def inked(a, before, x, y):
    """Whether the grab a shows ink within two pixels of window point (x, y): darker than
    the grab before the drag."""
    around = a[y - 2:y + 3, x - 2:x + 3] - before[y - 2:y + 3, x - 2:x + 3]
    return bool((around.sum(-1) < -60).any())


def journey():
    from PIL import Image
    import numpy as np
    width, height = (6000, 4000) if full_size() else (1500, 1000)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "photo.jpg")
        Image.new("RGB", (width, height), COLOUR).save(path, quality=95)
        config = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"edit last pen width": PEN_WIDTH}, f)
        s.launch(path)
        win = s.wait_window(r"photo\.jpg")
        box = wait_steady(lambda: picture_box(s, win), 90, "the picture on the screen")
        scale = width / (box[2] - box[0])  # image pixels per screen pixel

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.click(*toolbox_button(s, toolbox, PEN_PLACE))
        before = shot(s, win)
        # A horizontal drag along the middle of the picture, in ten moves.
        wx, wy, _, _ = s.geometry(win)
        y = (box[1] + box[3]) // 2
        xs = [box[0] + (box[2] - box[0]) * (2 + k) // 14 for k in range(11)]
        s.run(["xdotool", "mousemove", "--sync", str(wx + xs[0]), str(wy + y), "mousedown", "1"])
        for x in xs[1:]:
            s.run(["xdotool", "mousemove", "--sync", str(wx + x), str(wy + y)])
        # The button is still down: the stroke shows from its overlay.
        wait_until(lambda: all(inked(shot(s, win), before, x, y) for x in xs[1:-1]), 60,
                   "the stroke on the screen before the release")
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the stroke")

        drawn = np.asarray(Image.open(save_as(s, win, "drawn.png", timeout=180)).convert("RGB")).astype(int)
        assert drawn.shape == (height, width, 3), "the saved picture is %s" % (drawn.shape,)
        iy = int((y - box[1]) * scale)
        for x in xs[1:-1]:
            ix = int((x - box[0]) * scale)
            # The screen row holds the stroke's centre within a screen pixel, i.e. within
            # `scale` image rows; the line is 20 wide, its middle black.
            reach = PEN_WIDTH + int(scale) + 2
            column = drawn[max(0, iy - reach):iy + reach, ix]
            assert (column.sum(-1) < 60).sum() >= PEN_WIDTH // 2, \
                "no stroke in the saved picture at (%d, %d): %s" % (ix, iy, column[::8].tolist())
        # The program's decoder may round the colour a step away from Pillow's.
        shown = tuple(int(v) for v in drawn[5, 5])
        assert max(abs(a - b) for a, b in zip(shown, COLOUR)) <= 2, "the picture opened as %s" % (shown,)
        for cx, cy in ((width - 5, 5), (5, height - 5), (width - 5, height - 5)):
            assert tuple(drawn[cy, cx]) == shown, "the corner (%d, %d) changed: %s" % (cx, cy, drawn[cy, cx])

        s.activate(win)
        s.menu(win, "Edit")
        s.press(s.wait_control(win, name="Undo.*", role="menu item", menus=True))
        wait_until(lambda: not any(inked(shot(s, win), before, x, y) for x in xs[1:-1]), 60,
                   "the stroke to leave the screen after Undo")
        undone = Image.open(save_as(s, win, "undone.png", timeout=180)).convert("RGB")
        extrema = undone.getextrema()
        assert extrema == tuple((c, c) for c in shown), "after Undo the picture holds %s, not only %s" % (extrema, shown)


if __name__ == "__main__":
    main(journey)
