"""File > Align Two Images... on two pictures pinned with View > Set Pin: OK with no turn
and 100 % changes neither picture and keeps both pins, so the command runs again; with the
scale at 50 % OK puts both pictures on one canvas. Saved and read by Pillow: the first
picture is unchanged, the second is the size of the first, black but for the second
picture at half size, centred where the first picture's pin was."""

import os

import numpy as np
from PIL import Image

from journey import Session, is_enabled, main, save_as, text, type_into, wait_until

TITLE = "^Align Images$"
BASE = (200, 40, 180)
MARK = (250, 230, 20)
GREEN = (30, 200, 60)


def on_screen(s, win, colours):
    """The screen rectangle (x, y, w, h) of the window's pixels near any of the colours."""
    shot = np.asarray(Image.open(s.screenshot(os.path.join(s.work, "shot.png"), win)).convert("RGB"),
                      dtype=np.int16)
    near = np.zeros(shot.shape[:2], dtype=bool)
    for c in colours:
        near |= np.abs(shot - np.array(c)).max(axis=2) <= 12
    ys, xs = np.nonzero(near)
    if len(xs) < 100:
        return None
    x, y, _, _ = s.geometry(win)
    return x + int(xs.min()), y + int(ys.min()), int(xs.max() - xs.min()) + 1, int(ys.max() - ys.min()) + 1


def pin(s, win, colours, fx, fy):
    """Sets the window's pin at the fraction (fx, fy) of its picture from the top left;
    answers the place clicked in the picture's pixels (from the top left)."""
    def in_front():
        # The program activates the window it opened last once it is drawn, which on a
        # loaded machine may come after the journey brought this one forward: the
        # window is brought forward again until its picture shows.
        s.activate(win)
        return on_screen(s, win, colours)
    shown = wait_until(in_front, 30, "the picture on screen")
    s.menu(win, "View", "Set Pin")
    x, y, w, h = shown
    px, py = x + int(w * fx), y + int(h * fy)
    s.click(px, py)
    return (px - x) * 1.0 / w, (py - y) * 1.0 / h


def align_enabled(s, win):
    s.menu(win, "File")
    item = wait_until(lambda: next((c for c in s.controls(win, name="^Align Two Images…$", menus=True)), None),
                      30, "the Align item")
    enabled = is_enabled(item)
    s.key(None, "Escape")
    return enabled


def journey():
    with Session(accessibility=True) as s:
        first_path = os.path.join(s.work, "first.png")
        second_path = os.path.join(s.work, "second.png")
        base = np.zeros((120, 160, 3), dtype=np.uint8)
        base[:, :] = BASE
        base[:10, :10] = MARK  # the marked corner: top left
        Image.fromarray(base).save(first_path)
        Image.fromarray(np.full((80, 80, 3), GREEN, dtype=np.uint8)).save(second_path)
        s.launch(first_path, second_path)
        first = s.wait_window(r"^first\.png")
        second = s.wait_window(r"^second\.png")

        s.activate(first)
        fx, fy = pin(s, first, (BASE, MARK), 50 / 160, 40 / 120)
        s.activate(second)
        pin(s, second, (GREEN,), 0.5, 0.5)

        def run_align(scale):
            s.menu(first, "File", "Align Two Images…")
            dialog = s.wait_window(TITLE)
            field = s.wait_control(dialog, name="^Scale$")
            if scale != 100:
                type_into(s, dialog, field, str(scale))
                wait_until(lambda: text(field).startswith(str(scale)), 10, "the scale %d (%r)" % (scale, text(field)))
            s.press(s.wait_control(dialog, name="^OK$", role="push button"))
            s.wait_no_window(TITLE)

        run_align(100)
        # Nothing changed: both pins are still there, so the command is offered again.
        assert align_enabled(s, first), "Align Two Images is not offered again after an OK that changed nothing"
        run_align(50)

        saved1 = save_as(s, first, "aligned1.png", leave=(second,))
        saved2 = save_as(s, second, "aligned2.png", leave=(first,))
        a = np.asarray(Image.open(saved1).convert("RGB"), dtype=np.int16)
        b = np.asarray(Image.open(saved2).convert("RGB"), dtype=np.int16)
        assert a.shape == base.shape, "the first picture is %s, not %s" % (a.shape, base.shape)
        assert int(np.abs(a - base.astype(np.int16)).max()) == 0, "the first picture's pixels changed"
        assert b.shape == base.shape, "the second picture is %s, not the first's %s" % (b.shape, base.shape)
        green = np.abs(b - np.array(GREEN)).max(axis=2) <= 8
        ys, xs = np.nonzero(green)
        assert len(xs), "no trace of the second picture on the common canvas"
        w, h = xs.max() - xs.min() + 1, ys.max() - ys.min() + 1
        assert abs(w - 40) <= 2 and abs(h - 40) <= 2, "the second picture is %dx%d on the canvas, not 40x40" % (w, h)
        cx, cy = (xs.min() + xs.max() + 1) / 2, (ys.min() + ys.max() + 1) / 2
        px, py = fx * 160, fy * 120
        assert abs(cx - px) <= 3 and abs(cy - py) <= 3, \
            "the second picture is centred at (%.1f, %.1f), not on the first pin (%.1f, %.1f)" % (cx, cy, px, py)
        black = ~green & (np.abs(b).max(axis=2) <= 8)
        assert int(black.sum() + green.sum()) >= b.shape[0] * b.shape[1] - 4 * 42, "the rest of the canvas is not black"


if __name__ == "__main__":
    main(journey)
