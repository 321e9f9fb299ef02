"""One batch of the stereo functions, set in the real add-function dialog, over side by
side pairs (640 x 480: the left view a gradient, the right one seeded noise): Mark as 3D,
Swap Left/Right Image, Anaglyph in yellow and blue (default red and cyan). Pillow reads the
outputs and numpy foresees every sample by the plain definitions: the picture counts as a
pair of halves, the halves change places, and the anaglyph of the pair (half the width)
takes red from the left view, blue from the right one and green as the mean of both,
where red and cyan would take green from the right view alone."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_menu, gradient_batch,
                                          make_gradient_pictures, run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)


def stereo_pair(s, size):
    """A side by side pair of `size`: the left view a gradient, the right one seeded noise;
    (left, right, pair) as int arrays."""
    w, h = size
    left = make_gradient_pictures(os.path.join(s.home, "left"), 1, (w // 2, h)).astype(int)
    right = np.random.default_rng(3).integers(0, 256, size=(h, w // 2, 3))
    return left, right, np.concatenate([left, right], axis=1)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        left, right, pair = stereo_pair(s, SIZE)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=pair)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Mark as 3D")
            add_function(s, dialog, "Swap Left/Right Image")
            add_with_menu(s, dialog, "Anaglyph", "Red/Cyan", 1, "Yellow/Blue")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        swapped_left, swapped_right = right, left
        foreseen = np.dstack([swapped_left[..., 0], (swapped_left[..., 1] + swapped_right[..., 1]) // 2,
                              swapped_right[..., 2]])
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (w // 2, h), (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            off = np.abs(pixels - foreseen).max(axis=(0, 1))
            assert off.max() <= 1, "%s: red, green and blue stray by up to %s" % (name, off)
        print("%d anaglyphs of %dx%d, red from the swapped left view, green the mean, blue from the right" % (
            len(names), w // 2, h))


if __name__ == "__main__":
    main(journey)
