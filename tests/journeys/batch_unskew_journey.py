"""Unskew with its four corners typed and a fixed size, in the real add-function dialog,
every setting off its default: the size fixed (default fitted) at 400 x 300 (default
800 x 600), the corners (100, 80), (520, 60), (560, 420) and (80, 400) from the top left
(default (10, 10), (190, 10), (190, 190), (0, 0)). The sources are camera-size gradients
(red across, green down, blue 160). Pillow reads the outputs and numpy checks them by the
plain definition, a perspective map of the quadrilateral onto the 400 x 300 rectangle,
corner 1 to the top left, 2 to the top right, 3 to the bottom right and 4 to the bottom
left: each output sample is the gradient at the point the map takes it from (a gradient
sampled anywhere is that point's own value, so no resampling filter enters)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_with_menu, gradient_batch, run_batch, set_field, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
OUT = (400, 300)
CORNERS = [(100, 80), (520, 60), (560, 420), (80, 400)]


def perspective(targets, sources):
    """The 3 x 3 map taking each target point (u, v) to its source point (x, y)."""
    rows, rhs = [], []
    for (u, v), (x, y) in zip(targets, sources):
        rows.append([u, v, 1, 0, 0, 0, -u * x, -v * x])
        rows.append([0, 0, 0, u, v, 1, -u * y, -v * y])
        rhs += [x, y]
    return np.append(np.linalg.solve(np.array(rows, float), np.array(rhs, float)), 1).reshape(3, 3)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Unskew", "auto-fit", 1, "fixed size")
            fields = [("Width:", OUT[0]), ("Height:", OUT[1])]
            for i, (x, y) in enumerate(CORNERS, 1):
                fields += [("Corner %d x:" % i, x), ("Corner %d y:" % i, y)]
            for label, value in fields:
                set_field(s, dialog, s.wait_control(dialog, name=label, role="text", timeout=20), value)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        W, H = OUT
        w, h = SIZE
        m = perspective([(0, 0), (W - 1, 0), (W - 1, H - 1), (0, H - 1)], CORNERS)
        v, u = np.mgrid[0:H, 0:W]
        p = m @ np.stack([u.ravel(), v.ravel(), np.ones(u.size)])
        x, y = (p[0] / p[2]).reshape(H, W), (p[1] / p[2]).reshape(H, W)
        foreseen = np.dstack([x * 255 / (w - 1), y * 255 / (h - 1), np.full((H, W), 160.0)])
        inner = np.s_[3:-3, 3:-3]
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == OUT, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            off = np.abs(pixels[inner] - foreseen[inner]).max(axis=(0, 1))
            assert off.max() <= 2.5, "%s: red, green and blue stray from the mapped gradient by up to %s" % (name, off)
        print("%d outputs of %dx%d, the quadrilateral straightened (within %s)" % (len(names), W, H, off))


if __name__ == "__main__":
    main(journey)
