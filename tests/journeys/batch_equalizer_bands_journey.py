"""Equalizer with band 3 raised by 0.5 and band 7 lowered by 0.75 (default: every band 0)
in the real add-function dialog, over camera-size pictures of a grey ramp from 0 to 255
across. Pillow reads each output and numpy checks it against the plain definition: the
nine bands sit at k x 255 / 11 (k = 1 ... 9, rounded) and move each point by its value
times 20 levels; between them, and to 0 and 255 at the ends, the curve runs straight; each
level v becomes the curve's value at v, the others left where they were."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, gradient_batch, grey_columns, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
BANDS = {3: 0.5, 7: -0.75}


def curve():
    xs = [0] + [round(k * 255 / 11) for k in range(1, 10)] + [255]
    ys = [0] + [round(xs[k] + BANDS.get(k, 0) * 20) for k in range(1, 10)] + [255]
    return np.clip(np.round(np.interp(np.arange(256), xs, ys)), 0, 255)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        levels = np.round(np.arange(w) * 255 / (w - 1)).astype(np.uint8)
        ramp = grey_columns(levels, h)

        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=ramp)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Equalizer", [("Band %d:" % k, v) for k, v in sorted(BANDS.items())])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = curve()[levels]
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            off = np.abs(pixels - foreseen[None, :, None]).max(axis=(0, 2))
            assert off.max() <= 1, "%s: strays by up to %d, the first at level %d (found %s, foreseen %d)" % (
                name, off.max(), levels[np.argmax(off > 1)], pixels[0, np.argmax(off > 1)], foreseen[np.argmax(off > 1)])
        moved = int((foreseen != levels).sum())
        print("%d outputs on the bands' curve, %d of %d columns moved" % (len(names), moved, w))


if __name__ == "__main__":
    main(journey)
