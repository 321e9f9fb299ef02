"""Combine with Background, its background named by a typed text (default none): "$.png",
the picture named after the source's folder beside each source. The batch in the real
add-function dialog: Do Not Export If Name "src" (the background itself is in the folder
and is not written), Add Alpha Channel with white transparent, Combine with Background
"$.png". The sources are camera-size gradients holding a white block; the background,
src.png, seeded noise of their size. Pillow reads the outputs and numpy checks every
sample by the plain definition: the picture laid over the background through its alpha,
so the background shows exactly where the white block was and the gradient everywhere
else, with no alpha left."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, gradient_batch,
                                          make_gradient_pictures, run_batch_settled, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
BLOCK = np.s_[100:220, 300:460]


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        source = make_gradient_pictures(os.path.join(s.home, "plain"), 1, SIZE)
        source[BLOCK] = 255
        background = np.random.default_rng(33).integers(0, 250, size=(h, w, 3)).astype(np.uint8)
        src, out, _, browser = gradient_batch(
            s, COUNT, SIZE, picture=source,
            also=lambda folder: Image.fromarray(background, "RGB").save(os.path.join(folder, "src.png")))
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Do Not Export If Name", [("Name contains:", "src")])
            add_with_menu(s, dialog, "Add Alpha Channel", "255 if RGB = 255", 1, "0 if RGB = 255")
            add_with_fields(s, dialog, "Combine with Background", [("Background:", "$.png")])

        use_batch_as_png(s, browser)
        expected = ["img_%03d.png" % i for i in range(COUNT)]
        names = run_batch_settled(s, browser, out, expected)
        assert names == expected, names
        foreseen = source.astype(int)
        foreseen[BLOCK] = background[BLOCK]
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE and "A" not in im.getbands(), (name, im.size, im.mode)
                pixels = np.asarray(im).astype(int)
            wrong = (np.abs(pixels - foreseen) > 1).any(axis=2)
            assert not wrong.any(), "%s: %d pixels differ, the first at %s" % (name, int(wrong.sum()),
                                                                               np.argwhere(wrong)[0])
        print("%d outputs, the background src.png through the white block, the gradient elsewhere" % len(names))


if __name__ == "__main__":
    main(journey)
