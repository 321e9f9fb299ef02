"""The 1080p interlaced function, in the real add-function dialog after Mark as 3D, over
side by side pairs of two 1920 x 1080 views: the left one a gradient, the right one seeded
noise that changes across and not down, so that squeezing either view to half its height
keeps it foreseeable (a linear gradient stays linear, a column stays its own level). Pillow
reads the outputs and numpy checks them by the plain definition: a 1920 x 1080 picture
whose even rows hold the left view and odd rows the right one, each squeezed to 540 rows,
row r taking row r // 2 of its view. An unmarked picture would give both rows one view."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, gradient_batch, make_gradient_pictures,
                                          run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 4 if full_size() else 2
SIZE = (3840, 1080)
FRAME = (1920, 1080)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        left = make_gradient_pictures(os.path.join(s.home, "left"), 1, (w // 2, h)).astype(int)
        columns = np.random.default_rng(76).integers(0, 256, size=(1, w // 2, 3))
        right = np.repeat(columns, h, axis=0)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=np.concatenate([left, right], axis=1))
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Mark as 3D")
            add_function(s, dialog, "1080p Interlaced")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        W, H = FRAME
        squeezed = np.asarray(Image.fromarray(left.astype(np.uint8)).resize((W, H // 2), Image.BILINEAR)).astype(int)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == FRAME, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            odd = np.abs(pixels[1::2] - right[:H // 2]).max()
            assert odd <= 1, "%s: the odd rows stray from the right view by up to %d" % (name, odd)
            even = np.abs(pixels[2:-2:2] - squeezed[1:-1]).max()
            assert even <= 3, "%s: the even rows stray from the squeezed left view by up to %d" % (name, even)
        print("%d pictures of %dx%d: the left view on the even rows, the right on the odd (within %d)" % (
            len(names), W, H, even))


if __name__ == "__main__":
    main(journey)
