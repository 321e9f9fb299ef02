"""The transparent index function on 8-bit pictures, set in the real add-function dialog to
values other than its defaults: Transparent Index switched on (default off) with index 112
(default 0), over camera-size 8-bit grey PNGs of 16 grey levels in tiles (a grey picture
stays 8-bit when it opens, its palette the grey ramp, so index 112 is the level 112).
Pillow reads the outputs, written as PNG, and checks them by the plain definition: the
picture keeps its greys, and exactly the pixels of index 112 are transparent, every other
pixel opaque. The default index would key out black instead, the switch left off nothing."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_with_fields, gradient_batch, run_batch, use_batch_as_png
from batch_trim_turn_grey_journey import set_box
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
INDEX = 112


def grey_tiles(size):
    """An 8-bit grey picture of the 16 levels 0, 16, ... 240 in 40-pixel tiles: (picture, levels)."""
    w, h = size
    y, x = np.mgrid[0:h, 0:w]
    levels = (16 * ((x // 40 + 3 * (y // 40)) % 16)).astype(np.uint8)
    return Image.fromarray(levels, "L"), levels


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        picture, levels = grey_tiles(SIZE)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=picture)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Transparent Index", [("Index:", INDEX)])
            set_box(s, dialog, s.wait_control(dialog, name="transparent index", role="check box", timeout=20), True)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        keyed = levels == INDEX
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                la = np.asarray(im.convert("LA")).astype(int)
            off = np.abs(la[..., 0] - levels).max()
            assert off == 0, "%s: the greys stray by up to %d" % (name, off)
            clear = la[..., 1] == 0
            assert (clear == keyed).all() and (la[..., 1][~clear] == 255).all(), (
                "%s: %d transparent pixels where level %d has %d (the transparent levels %s)" % (
                    name, int(clear.sum()), INDEX, int(keyed.sum()), np.unique(la[..., 0][clear])))
        print("%d outputs, the %d pixels of index %d transparent and the others opaque" % (
            len(names), int(keyed.sum()), INDEX))


if __name__ == "__main__":
    main(journey)
