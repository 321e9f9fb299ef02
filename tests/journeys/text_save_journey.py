"""A text typed with the text tool is in the file that Save writes. "HI" typed on a PNG
and ended with Escape marks the window edited, and Ctrl+W asks whether to save (Cancel
keeps the window). Ctrl+S then writes a file in whose pixels Pillow finds the text where
the window shows it (nine of ten of the file's text pixels are text on the screen); the
title loses its edited mark, and Ctrl+W now closes the window without a question."""

import os

from journey import Session, main, toolbox_button, wait_saved, wait_until

GROUND = (200, 220, 240)


def ink_box(a):
    """The box (x0, y0, x1, y1) of the pixels far from the ground, or None."""
    import numpy as np
    ys, xs = np.nonzero(abs(a - np.array(GROUND)).sum(-1) > 60)
    if len(xs) < 20:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def picture_shown(s, win, width, height):
    """The picture as the window shows it (the ground's box in a screenshot), with its
    place in the window: (x0, y0, pixels), or None while it is not whole on the screen."""
    from PIL import Image
    import numpy as np
    shot = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB"))
    a = shot.astype(int)
    ys, xs = np.nonzero(abs(a - np.array(GROUND)).sum(-1) <= 6)
    if len(xs) < 100:
        return None
    x0, y0 = xs.min(), ys.min()
    if xs.max() + 1 - x0 < width - 2:
        return None
    return x0, y0, a[y0:y0 + height, x0:x0 + width]


def text_tool(s, win):
    """Window > Toolbox and its text tool (the button in row 6 of the left column);
    answers the toolbox and the Text palette the tool opens."""
    s.menu(win, "Window", "Toolbox")
    toolbox = s.wait_window("^Toolbox$")
    s.click(*toolbox_button(s, toolbox, 6 * 2))
    return toolbox, s.wait_window("^Text$")


def journey():
    from PIL import Image
    import numpy as np
    width, height = 320, 160
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "note.png")
        Image.new("RGB", (width, height), GROUND).save(path)
        s.launch(path)
        win = s.wait_window(r"note\.png")

        def shown():
            return picture_shown(s, win, width, height)

        x0, y0, _ = wait_until(shown, 60, "the picture at 100 % on the screen")
        keep = text_tool(s, win)

        wx, wy, _, _ = s.geometry(win)
        s.click(wx + x0 + 40, wy + y0 + 50, keys_follow=True)
        s.type(win, "HI")
        s.key(win, "Escape")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the text")

        # Unsaved: closing asks, and Cancel keeps the window.
        s.key(win, "ctrl+w")
        cancel = s.wait_control(name="^Cancel$", role="push button")
        s.wait_control(name="^Don't Save$", role="push button")
        s.press(cancel)
        wait_until(lambda: s.control(name="^Don't Save$", role="push button") is None, 30, "the question to close")

        wait_until(lambda: (lambda v: v and ink_box(v[2]))(shown()), 30, "the text on the screen")
        screen = shown()[2]
        since = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, since, keep=keep, also=lambda: "*" not in s.title(win))

        saved = np.asarray(Image.open(path).convert("RGB")).astype(int)
        in_file = ink_box(saved)
        assert in_file is not None, "the saved file holds no text: the typed text was not written"
        # The window shows the glyphs where the file has them (the screen also shows the
        # selected text's frame around them).
        ink = abs(saved - np.array(GROUND)).sum(-1) > 60
        shown_ink = abs(screen - np.array(GROUND)).sum(-1) > 60
        agree = (ink & shown_ink).sum() / ink.sum()
        assert agree >= 0.9, "only %.0f %% of the file's text pixels %s show as text in the window" % (100 * agree, in_file)

        # Saved: Ctrl+W closes without a question.
        s.key(win, "ctrl+w")
        s.wait_no_window(r"note\.png")
        assert s.control(name="^Don't Save$", role="push button") is None, "closing asked after the save"


if __name__ == "__main__":
    main(journey)
