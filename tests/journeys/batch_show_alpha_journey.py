"""Add Alpha Channel with white pixels transparent (default opaque), then Show Alpha
Channel, in the real add-function dialog, over camera-size gradient pictures holding a
white block. Pillow reads the outputs and numpy checks them by the plain definitions: the
picture becomes its alpha channel shown as grey, the transparent areas white and the
opaque ones black: white exactly over the white block (alpha 0), black everywhere else
(alpha 255), with no colour and no alpha channel left."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_menu, gradient_batch,
                                          make_gradient_pictures, run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
BLOCK = (slice(120, 300), slice(150, 420))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        source = make_gradient_pictures(os.path.join(s.home, "plain"), 1, SIZE)
        source[BLOCK] = 255
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Add Alpha Channel", "255 if RGB = 255", 1, "0 if RGB = 255")
            add_function(s, dialog, "Show Alpha Channel")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = np.zeros(SIZE[::-1], int)
        foreseen[BLOCK] = 255
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE and "A" not in im.getbands(), (name, im.size, im.mode)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            assert (pixels == pixels[..., :1]).all(), "%s: not grey" % name
            wrong = pixels[..., 0] != foreseen
            assert not wrong.any(), "%s: %d pixels not the alpha, the first at %s (%d)" % (
                name, int(wrong.sum()), np.argwhere(wrong)[0], pixels[..., 0][wrong][0])
        print("%d outputs: the alpha shown, white over the transparent block, black elsewhere" % len(names))


if __name__ == "__main__":
    main(journey)
