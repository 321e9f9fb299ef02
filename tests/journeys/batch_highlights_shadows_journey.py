"""Highlights and Shadows with the shadows raised to 0.4 (default 0) and the highlights
lowered to 0.6 (default 1) in the real add-function dialog, over camera-size pictures of a
grey ramp from 0 to 255 across. Pillow reads each output and numpy checks it against the
plain definition, a smooth lightness curve through black, the shadows' point at 25 moved to
25 + 70 x 0.4 = 53, the middle grey, the highlights' point at 210 moved to
210 - 70 x (1 - 0.6) = 182, and white: the curve rises steadily, black and white stay,
level 25 is lifted by over a third of those 28 levels and level 210 lowered by as much
(the curve only approaches its points; at the defaults it is the straight line), the
middle stays near 128, and every grey stays grey."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, gradient_batch, grey_columns, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
SHADOWS, HIGHLIGHTS = 0.4, 0.6


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        levels = np.round(np.arange(w) * 255 / (w - 1)).astype(int)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=grey_columns(levels, h))
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Highlights and Shadows", [("Shadows:", SHADOWS), ("Highlights:", HIGHLIGHTS)])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        shift = 70 * SHADOWS
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            assert (pixels == pixels[:1]).all() and (pixels[..., 0] == pixels[..., 2]).all(), "%s: not grey columns" % name
            row = pixels[0, :, 0]
            at = {v: row[np.argmin(np.abs(levels - v))] for v in (0, 25, 128, 210, 255)}
            assert np.all(np.diff(row) >= 0), "%s: the curve falls at level %d" % (name, levels[np.argmax(np.diff(row) < 0)])
            assert at[0] <= 2 and at[255] >= 253, (name, "black and white moved", at)
            assert at[25] - 25 >= shift / 3 and 210 - at[210] >= shift / 3, (name, "the shadows or highlights", at)
            assert abs(at[128] - 128) <= 8, (name, "the middle moved", at)
        print("%d outputs: 25 -> %d, 128 -> %d, 210 -> %d" % (len(names), at[25], at[128], at[210]))


if __name__ == "__main__":
    main(journey)
