"""One batch of canvas functions, each set to a value other than its default in the real
add-function dialog: Make Square to the largest side (the bands in its colour, white),
then Bring to Size 100 pixels past the square each way, anchored at the top left (white).
Pillow reads each output: the grown size, the picture in the middle of the top-left
square, white everywhere else (numpy, every sample)."""

import os

import numpy as np
from PIL import Image

from batch_crop_text_gamma_journey import bring_into_view
from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, count, gradient_batch, newest,
                                          run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))
SIDE = max(SIZE)
GROWN = SIDE + 100


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Make Square", "Crop to shortest side", 1, "Crop to largest side")
            anchors = count(s, dialog, "Anchor 0", None)
            add_with_fields(s, dialog, "Bring to Size", [("Width:", GROWN), ("Height:", GROWN)])
            corner = newest(s, dialog, "Anchor 0", None, anchors)
            bring_into_view(s, dialog, corner)
            s.press(corner)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        w, h = SIZE
        foreseen = np.full((GROWN, GROWN, 3), 255)
        top, left = (SIDE - h) // 2, (SIDE - w) // 2
        foreseen[top:top + h, left:left + w] = source
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (GROWN, GROWN), (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            diff = np.abs(pixels - foreseen).max(axis=2)
            assert diff.max() <= 1, "%s: %d samples differ by up to %d, the first at %s" % (
                name, int((diff > 1).sum()), diff.max(), np.argwhere(diff > 1)[0])
        print("%d outputs of %d x %d: the square at the top left, the picture in its middle" % (COUNT, GROWN, GROWN))


if __name__ == "__main__":
    main(journey)
