"""One batch of the alpha functions that premultiply, in the real add-function dialog:
Set Alpha Channel 77, Non-Premultiplied to Premultiplied, Premultiplied to
Non-Premultiplied, over camera-size gradient pictures. Pillow reads the outputs and numpy
checks them by the plain definitions: the alpha is 77 everywhere, and the colours have been
multiplied by 77 / 255 and divided by it again, so that each sample is back within the
step that the multiplication's whole levels leave (255 / 77, about 3.3 levels), and the
levels the round trip keeps are no more than 78 of 256 (multiplied alone they would be as
dark as 77 / 255 of the source; divided alone, more than three times as bright)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_fields, gradient_batch, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
ALPHA = 77


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Set Alpha Channel", [("Alpha:", ALPHA)])
            add_function(s, dialog, "Non-Premultiplied to Premultiplied")
            add_function(s, dialog, "Premultiplied to Non-Premultiplied")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.mode == "RGBA" and im.size == SIZE, (name, im.mode, im.size)
                pixels = np.asarray(im).astype(int)
            assert (pixels[..., 3] == ALPHA).all(), "%s: alpha %s" % (name, np.unique(pixels[..., 3])[:8])
            off = np.abs(pixels[..., :3] - source.astype(int))
            assert off.max() <= 255 / ALPHA + 1, "%s: the round trip strays by up to %d levels, the first at %s" % (
                name, off.max(), np.argwhere(off > 255 / ALPHA + 1)[0])
            kept = len(np.unique(pixels[..., 0]))
            assert kept <= ALPHA + 1, "%s: %d red levels kept, not the %d or fewer of the multiplied ones" % (
                name, kept, ALPHA + 1)
        print("%d outputs: alpha %d, the colours back within %d levels, %d red levels kept" % (
            len(names), ALPHA, off.max(), kept))


if __name__ == "__main__":
    main(journey)
