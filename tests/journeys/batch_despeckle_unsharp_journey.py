"""One batch of two filters, each set to values other than its defaults in the real
add-function dialog: Despeckle with radius 4 (default 1) and threshold 60 (default 128),
then Unsharp Mask with radius 3 (default 6), amount 200 (default 50) and threshold 10
(default 0). The camera-size pictures hold bands down their whole height, 100, 108 and 180
(a small and a large step), and in their upper part dark spots on the light band: black
(30) squares 3, 5 and 7 pixels wide and grey (100) squares 3 wide.
Despeckle paints white each spot darker than the threshold (the sum of its samples under
3 x 60) that reaches no further than the radius from its first pixel: the 3 and 5 pixel
black squares go, the 7 pixel ones and the grey ones (too light) stay. Pillow reads the
outputs and numpy checks them: below the spots, each row is foreseen by the unsharp mask's
plain definition, the row minus its Gaussian blur (sigma = radius + 1, over twice sigma)
times 2 added back, except where twice that difference stays under the threshold (the small
step is left alone)."""

import math
import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, gradient_batch, grey_columns, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
BANDS = ((0, 100), (200, 108), (320, 180))             # first column, level
SPOTS = [(3, 30), (5, 30), (7, 30), (3, 100)]          # side, level; painted white: the first two
RADIUS, AMOUNT, THRESHOLD = 3, 200, 10


def profile():
    row = np.zeros(SIZE[0])
    for first, level in BANDS:
        row[first:] = level
    return row


def picture():
    rgb = grey_columns(profile(), SIZE[1])
    for i, (side, level) in enumerate(SPOTS):
        for y in (40, 100, 150):
            x = 360 + 60 * i
            rgb[y:y + side, x:x + side] = level
    return rgb


def gaussian(radius):
    sigma = abs(radius) + 1.0
    reach = 2.0 * sigma
    length = int(2 * math.ceil(reach - 0.5) + 1)
    h = length // 2
    k = np.zeros(length)
    for i in range(h + 1, length):
        u = (i - h) - 0.5 + 0.02 * np.arange(1, 51)
        k[i] = np.exp(-(u[u <= reach] ** 2) / (2 * sigma * sigma)).sum() / 50
    k[:h] = k[:h:-1]
    k[h] = np.exp(-((0.5 + 0.02 * np.arange(51)) ** 2) / (2 * sigma * sigma)).sum() / 51
    return k / k.sum()


def unsharp_row(row):
    k = gaussian(RADIUS)
    h = len(k) // 2
    blurred = np.convolve(np.pad(row, h, mode="edge"), k, mode="valid")
    d = row - np.round(blurred)
    d[np.abs(2 * d) < THRESHOLD] = 0
    return np.clip(row + d * AMOUNT / 100, 0, 255)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        source = picture()

        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Despeckle", [("Radius:", 4), ("Threshold:", 60)])
            add_with_fields(s, dialog, "Unsharp Mask", [("Radius:", RADIUS), ("Amount:", AMOUNT),
                                                        ("Threshold:", THRESHOLD)])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = unsharp_row(profile())
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            for i, (side, level) in enumerate(SPOTS):
                for y in (40, 100, 150):
                    x = 360 + 60 * i
                    middle = pixels[y + side // 2, x + side // 2]
                    gone = i < 2
                    assert (middle.min() >= 250) if gone else (middle.max() <= level + 10), (
                        "%s: the %s spot %d wide at (%d, %d) %s: %s" % (
                            name, "black" if level < 100 else "grey", side, x, y,
                            "not painted white" if gone else "painted", middle))
            below = pixels[300:]
            off = np.abs(below - foreseen[None, :, None]).max(axis=(0, 2))
            assert off.max() <= 3, "%s: the sharpened rows stray by up to %d, the first at column %d (%s, foreseen %.1f)" % (
                name, off.max(), np.argmax(off > 3), below[0, np.argmax(off > 3)], foreseen[np.argmax(off > 3)])
        print("%d outputs: the small black spots painted white, the rows sharpened as foreseen (within %d)" % (
            len(names), off.max()))


if __name__ == "__main__":
    main(journey)
