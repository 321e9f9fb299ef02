"""The text, white-point and cross-hair tools' pop-ups, opened by a double click on their
toolbox buttons. The text tool's opens "Text Settings". In the cross-hair tool's, the
preview of the mark gains an inner circle (more white in the screenshot above the
controls) as soon as "Inner circle" is switched on from the keyboard. In the white-point
tool's, "becomes neutral grey" is chosen; a click with the tool on the picture's orange
half then turns that half into its average grey, not into white (the saved file read by
Pillow)."""

import os

from journey import Session, main, toolbox_button, wait_saved, wait_steady, wait_until

ORANGE = (200, 120, 40)
BLUE = (40, 80, 160)
TEXT, WHITE_POINT, CROSS_HAIR = 12, 19, 21  # the buttons' places in the toolbox (two columns)


def picture_box(s, win):
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a - np.array(ORANGE)).sum(-1) <= 6) | (abs(a - np.array(BLUE)).sum(-1) <= 6)
    xs, = np.nonzero(mask.sum(0) >= 100)
    ys, = np.nonzero(mask.sum(1) >= 100)
    if len(xs) < 100 or len(ys) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def open_popup(s, toolbox, place, title):
    x, y = toolbox_button(s, toolbox, place)
    # The double click's first press chooses the tool, the second opens its settings.
    s.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1"])
    return s.wait_window("^%s$" % title)


def preview_white(s, popup):
    """The light pixels of the pop-up's top part (the balloon is dark), where the mark's preview stands."""
    from PIL import Image
    import numpy as np
    x, y, w, h = s.geometry(popup)
    shot = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "popup.png"), popup)).convert("RGB")).astype(int)
    top = shot[:min(h, 9 + 6 + 80 + 2), :]
    return int((top.min(-1) >= 120).sum())


def journey():
    from PIL import Image
    import numpy as np
    width, height = 240, 180
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "popups.png")
        im = Image.new("RGB", (width, height), BLUE)
        im.paste(ORANGE, (0, 0, width // 2, height))
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"popups\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")

        open_popup(s, toolbox, TEXT, "Text Settings")
        s.key(None, "Escape")
        s.wait_no_window("^Text Settings$")

        # The cross-hair's pop-up: its controls in order are the lines, the centre hole,
        # the hole's radius and the inner circle (a pop-up is not on the accessibility
        # bus, so the keyboard reaches them).
        popup = open_popup(s, toolbox, CROSS_HAIR, "Cross-Hair Settings")
        before = wait_until(lambda: preview_white(s, popup), 30, "the mark's preview")
        s.key(None, "Tab", "Tab", "Tab", "Tab", "space")
        wait_until(lambda: preview_white(s, popup) > before + 20, 30, "the preview to show the inner circle")
        s.key(None, "Escape")
        s.wait_no_window("^Cross-Hair Settings$")

        # The white point's pop-up: its one choice, moved to the second entry.
        open_popup(s, toolbox, WHITE_POINT, "White Point Settings")
        s.key(None, "Tab", "Down")
        s.key(None, "Escape")
        s.wait_no_window("^White Point Settings$")
        wx, wy, _, _ = s.geometry(win)
        s.click(wx + box[0] + width // 4, wy + box[1] + height // 2)
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the white point")

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(toolbox,))
        with Image.open(path) as out:
            a = np.asarray(out.convert("RGB")).astype(int)
        left = a[:, :width // 2].reshape(-1, 3)
        grey = sum(ORANGE) / 3
        assert (abs(left - grey) <= 2).all(), \
            "the picked half is %s, not its average grey %.1f" % (tuple(left[0]), grey)


if __name__ == "__main__":
    main(journey)
