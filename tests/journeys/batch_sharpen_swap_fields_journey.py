"""One batch of a sharpening and a line function, each set to values other than its
defaults in the real add-function dialog, over camera-size pictures of a gradient with
seeded noise: Sharpen Edges with the diagonal kernel (default normal) of strength 25
(default 15), Video Fields swapping the fields (default keeping the even one). numpy
foresees every output sample from the source by the plain definitions and Pillow reads
the outputs: the diagonal kernel has -1 on all eight neighbours and 100 / 25 + 7 = 11 in
the middle, the sum divided by 11 - 8 = 3 and cut to a whole level within 0 to 255, the
picture's edge pixels repeated beyond it; then rows 0 and 1, 2 and 3, ... change places."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, choose_item, count,
                                          gradient_batch, newest, run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
STRENGTH = 25


def sharpened(source, strength):
    """The diagonal kernel of one pass (strengths under 100)."""
    h, w = source.shape[:2]
    centre = 100 // strength + 7
    padded = np.pad(source.astype(np.int64), ((1, 1), (1, 1), (0, 0)), mode="edge")
    total = np.zeros((h, w, 3), np.int64)
    for r in range(3):
        for c in range(3):
            total += (centre if (r, c) == (1, 1) else -1) * padded[r:r + h, c:c + w]
    return np.clip(np.trunc(total / (centre - 8)), 0, 255)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        holder = {}

        def add_noise(src):
            names = sorted(os.listdir(src))
            with Image.open(os.path.join(src, names[0])) as im:
                rgb = np.asarray(im.convert("RGB")).astype(int)
            noise = np.random.default_rng(25).integers(-12, 13, size=rgb.shape)
            holder["rgb"] = np.clip(rgb + noise, 0, 255).astype(np.uint8)
            for name in names:
                Image.fromarray(holder["rgb"], "RGB").save(os.path.join(src, name))
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, also=add_noise)
        with add_dialog(s, browser) as dialog:
            before = count(s, dialog, "normal", "combo box")
            add_with_fields(s, dialog, "Sharpen Edges", [("Strength:", STRENGTH)])
            choose_item(s, dialog, newest(s, dialog, "normal", "combo box", before), 1, "diagonal")
            add_with_menu(s, dialog, "Video Fields", "even field", 2, "swap fields")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = sharpened(holder["rgb"], STRENGTH)
        h = foreseen.shape[0]
        foreseen[0:h - 1:2], foreseen[1:h:2] = foreseen[1:h:2].copy(), foreseen[0:h - 1:2].copy()
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            diff = np.abs(pixels - foreseen).max(axis=2)
            assert diff.max() <= 1, "%s: %d samples differ (by up to %d), the first at %s" % (
                name, int((diff > 1).sum()), diff.max(), np.argwhere(diff > 1)[0])
        print("%d outputs sharpened by the diagonal kernel (11 / 3), their fields swapped" % len(names))


if __name__ == "__main__":
    main(journey)
