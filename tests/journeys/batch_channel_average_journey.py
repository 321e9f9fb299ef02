"""One batch of a channel and a colour function, in the real add-function dialog: Only
Green Channel, then Average Color, over camera-size pictures of seeded noise whose red,
green and blue run in different ranges. Pillow reads the outputs and numpy checks them by
the plain definitions: every pixel first takes its green sample in all three components,
then the whole picture takes the mean of each component (cut to a whole level), so each
output is one flat grey, the mean of the source's green; the red or blue channel, or the
source's colours averaged, would give another colour."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        rng = np.random.default_rng(81)
        source = np.dstack([rng.integers(lo, hi, size=(h, w)) for lo, hi in ((0, 90), (100, 200), (180, 256))])
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Only Green Channel")
            add_function(s, dialog, "Average Color")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        grey = int(source[..., 1].sum() // (w * h))
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            flat = bool((pixels == pixels[0, 0]).all())
            assert flat and np.abs(pixels[0, 0] - grey).max() <= 1, "%s: %s, foreseen the flat grey %d" % (
                name, np.unique(pixels.reshape(-1, 3), axis=0)[:4], grey)
        print("%d outputs, each the flat grey %d, the mean of the green" % (len(names), grey))


if __name__ == "__main__":
    main(journey)
