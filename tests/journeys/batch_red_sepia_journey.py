"""One batch of a channel and a toning function, in the real add-function dialog: Only Red
Channel, then Sepia, over camera-size pictures of seeded noise whose red, green and blue
run in different ranges. Pillow reads the outputs and numpy checks them by the plain
definitions: every pixel first takes its red sample in all three components, so its grey
level is its red; then it takes the sepia tone of that grey. The sepia tones are known at
every sixteenth grey level (and 255); a level between two of them lies between their tones.
The green or blue channel, the source's own grey, or no toning, would give other colours."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
# The sepia tone (red, green, blue) at every sixteenth grey level, and at 255.
SEPIA_STOPS = {
    0: (0, 0, 0), 16: (10, 10, 10), 32: (17, 17, 17), 48: (29, 24, 15), 64: (47, 33, 6), 80: (69, 44, 0),
    96: (90, 60, 0), 112: (108, 78, 18), 128: (128, 98, 38), 144: (149, 119, 59), 160: (169, 139, 79),
    176: (192, 162, 102), 192: (211, 181, 121), 208: (220, 202, 140), 224: (229, 223, 185),
    240: (244, 238, 203), 255: (255, 249, 214),
}


def sepia_bounds(grey):
    """(low, high) arrays of the tones a grey level may take: the tone itself at a stop,
    else the range the two stops around it span, component by component."""
    levels = sorted(SEPIA_STOPS)
    stops = np.array([SEPIA_STOPS[g] for g in levels])
    upper = np.searchsorted(levels, grey)          # the first stop at or above the level
    lower = np.where(np.isin(grey, levels), upper, upper - 1)
    a, b = stops[lower], stops[upper]
    return np.minimum(a, b), np.maximum(a, b)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        rng = np.random.default_rng(67)
        source = np.dstack([rng.integers(lo, hi, size=(h, w)) for lo, hi in ((0, 256), (40, 120), (150, 230))])
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Only Red Channel")
            add_function(s, dialog, "Sepia")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        red = source[..., 0]
        low, high = sepia_bounds(red)
        at_stop = np.isin(red, list(SEPIA_STOPS))
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            stray = ((pixels < low - 1) | (pixels > high + 1)).any(axis=2)
            assert not stray.any(), "%s: %d pixels off their sepia tones, the first at %s: %s for red %d" % (
                name, int(stray.sum()), np.argwhere(stray)[0], pixels[tuple(np.argwhere(stray)[0])],
                red[tuple(np.argwhere(stray)[0])])
            off = np.abs(pixels[at_stop] - low[at_stop]).max()
            assert off <= 1, "%s: the pixels at the known grey levels stray by up to %d" % (name, off)
        print("%d outputs, every pixel the sepia tone of its red (%d at a known level)" % (
            len(names), int(at_stop.sum())))


if __name__ == "__main__":
    main(journey)
