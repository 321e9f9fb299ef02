"""One batch of size and edge functions, each set to a value other than its default in the
real add-function dialog: Scale by 50 % across and 75 % down, not proportional (default
100 %, proportional), Scale to Size with Crop 300 x 300 filling the frame and cropping
(default 1024 x 768, fitted inside with bands), Drop Shadow 24 pixels wide (default 10).
Pillow reads each output and numpy foresees it by the functions' plain definitions: the
gradient at half its width and three quarters of its height, brought by one factor to cover 300 x 300 and
cut to it in the middle; the canvas then 24 pixels wider and higher, the picture at the
top left, the shadow a band on the right and at the bottom, black whose opacity falls
linearly from 0.686 next to the picture to 0.059 at the outer edge, over the white
background. The gradient moves by under a level per pixel, so every sample
tells where in the source it came from."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_fields, choose_item, count,
                                          gradient_batch, newest, run_batch, set_field, use_batch_as_png)
from batch_trim_turn_grey_journey import set_box
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (640, 480))
SCALE = (50, 75)
FRAME = 300
SHADOW = 24


def covering_gradient(size, scaled, frame):
    """The gradient of `size` (gradient_batch's) once at the size `scaled`, then brought
    by one factor to cover the frame and cut to it in the middle: where each sample of
    the frame lies in the source, and so its colours."""
    (w, h), (sw, sh), (width, height) = size, scaled, frame
    f = max(width / sw, height / sh)
    fw, fh = round(sw * f), round(sh * f)
    cut_x, cut_y = (fw - width) // 2, (fh - height) // 2
    Y, X = np.mgrid[0:height, 0:width]
    u = (X + cut_x + 0.5) * w / fw - 0.5
    v = (Y + cut_y + 0.5) * h / fh - 0.5
    return np.dstack([u * 255 / (w - 1), v * 255 / (h - 1), np.full(u.shape, 160.0)])


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            before = {label: count(s, dialog, label, "text") for label in ("Width:", "Height:")}
            boxes = count(s, dialog, "proportional", "check box")
            add_function(s, dialog, "Scale")
            set_box(s, dialog, newest(s, dialog, "proportional", "check box", boxes), False)
            set_field(s, dialog, newest(s, dialog, "Width:", "text", before["Width:"]), SCALE[0])
            set_field(s, dialog, newest(s, dialog, "Height:", "text", before["Height:"]), SCALE[1])
            fits = count(s, dialog, "fit inside, fill bands", "combo box")
            add_with_fields(s, dialog, "Scale to Size with Crop", [("Width:", FRAME), ("Height:", FRAME)])
            choose_item(s, dialog, newest(s, dialog, "fit inside, fill bands", "combo box", fits), 1,
                        "fill frame, crop")
            shadows = count(s, dialog, "Width:", "text")
            add_function(s, dialog, "Drop Shadow")
            set_field(s, dialog, newest(s, dialog, "Width:", "text", shadows), SHADOW)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        w, h = SIZE
        foreseen = covering_gradient(SIZE, (w * SCALE[0] / 100, h * SCALE[1] / 100), (FRAME, FRAME))
        sure = (slice(3, FRAME - 3), slice(3, FRAME - 3))        # the resampling's edges aside
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (FRAME + SHADOW, FRAME + SHADOW), (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            off = np.abs(pixels[:FRAME, :FRAME] - foreseen)[sure].max(axis=2)
            assert off.max() <= 3, "%s: %d samples of the picture stray, by up to %.0f, the first at %s" % (
                name, int((off > 3).sum()), off.max(), np.argwhere(off > 3)[0] + 3)
            # The corner above the right band is white beyond the shadow's round corner.
            cy, cx = np.mgrid[0:SHADOW, FRAME:FRAME + SHADOW]
            beyond = np.hypot(cx - FRAME, cy - SHADOW) > SHADOW + 1
            assert (pixels[:SHADOW, FRAME:][beyond] >= 250).all(), "%s: the corner beside the shadow is not white" % name
            # Across the right band, halfway down, and down the bottom band, halfway across:
            # black whose opacity falls from 0.686 next to the picture to 0.059 outwards.
            t = (np.arange(SHADOW) + 0.5) / SHADOW
            band = 255 * (1 - (0.686 + (0.059 - 0.686) * t))
            for found in (pixels[FRAME // 2, FRAME:].mean(axis=1), pixels[FRAME:, FRAME // 2].mean(axis=1)):
                assert np.abs(found - band).max() <= 6, (name, found.round(), band.round())
        print("%d outputs of %dx%d: scaled, framed, shadowed; the picture's samples within %.0f" % (
            COUNT, FRAME + SHADOW, FRAME + SHADOW, off.max()))


if __name__ == "__main__":
    main(journey)
