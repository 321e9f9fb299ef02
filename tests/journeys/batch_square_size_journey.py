"""One batch of canvas functions, each set to a value other than its default in the real
add-function dialog: Make Square to the largest side (the bands in its colour, white),
then Bring to Size 700 x 700 anchored at the top left (white). Pillow reads each output:
700 x 700, the 600 x 400 picture in the middle of the top-left 600 x 600 square, white
everywhere else (numpy, every sample). The size of the pictures does not matter here:
small ones."""

import os

import numpy as np
from PIL import Image

from batch_crop_text_gamma_journey import bring_into_view
from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, count, gradient_batch, newest,
                                          run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (600, 400)) if full_size() else (3, (600, 400))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Make Square", "Crop to shortest side", 1, "Crop to largest side")
            anchors = count(s, dialog, "Anchor 0", None)
            add_with_fields(s, dialog, "Bring to Size", [("Width:", 700), ("Height:", 700)])
            corner = newest(s, dialog, "Anchor 0", None, anchors)
            bring_into_view(s, dialog, corner)
            s.press(corner)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        foreseen = np.full((700, 700, 3), 255)
        foreseen[100:500, :600] = source
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (700, 700), (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            diff = np.abs(pixels - foreseen).max(axis=2)
            assert diff.max() <= 1, "%s: %d samples differ by up to %d, the first at %s" % (
                name, int((diff > 1).sum()), diff.max(), np.argwhere(diff > 1)[0])
        print("%d outputs of 700 x 700: the square at the top left, the picture in its middle" % COUNT)


if __name__ == "__main__":
    main(journey)
