"""One batch of the 1080p stereo functions, in the real add-function dialog, over side by
side pairs of two 1920 x 1080 views (the left one a gradient, the right one seeded noise):
Mark as 3D, 1080p Swap Left/Right, 1080p Half Side by Side. Pillow reads the outputs and
numpy checks them by the plain definitions: a 1920 x 1080 frame whose halves each hold one
view squeezed to half its width (960 x 1080, filling the half), the views swapped: the
noise on the left, and on the right the gradient, brought to 960 x 1080 (a linear gradient
stays linear whatever the resampling). (Views smaller than the frame are not enlarged:
full-HD views fill it.)"""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from batch_stereo_anaglyph_journey import stereo_pair
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3840, 1080)
FRAME = (1920, 1080)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        left, right, pair = stereo_pair(s, SIZE)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=pair)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Mark as 3D")
            add_function(s, dialog, "1080p Swap Left/Right")
            add_function(s, dialog, "1080p Half Side by Side")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        W, H = FRAME
        gradient = np.asarray(Image.fromarray(left.astype(np.uint8)).resize((W // 2, H), Image.BILINEAR)).astype(int)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == FRAME, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            noise = np.abs(np.diff(pixels[:, :W // 2], axis=1)).mean()
            assert noise > 30, "%s: the left half is no noise (mean step %.1f): the views were not swapped" % (name, noise)
            off = np.abs(pixels[8:-8, W // 2 + 8:-8] - gradient[8:-8, 8:-8]).max()
            assert off <= 6, "%s: the right half strays from the gradient by up to %d" % (name, off)
        print("%d frames of %dx%d: the noise view on the left, the gradient on the right (within %d)" % (
            len(names), W, H, off))


if __name__ == "__main__":
    main(journey)
