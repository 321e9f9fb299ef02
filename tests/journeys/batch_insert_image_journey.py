"""Insert Image with a picture chosen in the file dialog of the real add-function dialog (the
path typed; default no picture), every setting off its default: aligned bottom right
(default top left), 20 pixels in from the right and 30 up from the bottom (default 0 and
0), blended (default: the transparency colour left out) at opacity 40 (default 60). The
sources are camera-size gradients, the inserted picture 100 x 60 of seeded noise. Pillow
reads the outputs and numpy checks every sample by the plain definition: the picture's
100 x 60 pixels lie with their right edge 20 pixels left of the image's and their bottom
edge 30 pixels above its bottom, each sample 40 % of the picture's and 60 % of the
source's; every other sample is the source's."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, choose_file, choose_item, gradient_batch,
                                          run_batch, set_field, use_batch_as_png)
from journey import Session, full_size, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
LOGO = (100, 60)
RIGHT, BOTTOM, OPACITY = 20, 30, 40


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = LOGO
        logo = np.random.default_rng(15).integers(0, 256, size=(h, w, 3)).astype(np.uint8)
        folder = os.path.join(s.home, "logos")
        os.makedirs(folder)
        Image.fromarray(logo, "RGB").save(os.path.join(folder, "logo.png"))
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Insert Image", [("Horizontal offset:", RIGHT), ("Vertical offset:", BOTTOM)])
            choose_file(s, dialog, s.wait_control(dialog, name="Choose\u2026", role="push button", timeout=20),
                        os.path.join(folder, "logo.png"))
            wait_until(lambda: s.controls(dialog, name="logo.png", role="label"), 20, "the picture's name in the view")
            corner = s.wait_control(dialog, name="Alignment bottom right", timeout=20)
            s.press(corner)
            choose_item(s, dialog, s.wait_control(dialog, name="leave out the transparency colour", role="combo box"),
                        1, "blend")
            set_field(s, dialog, s.wait_control(dialog, name="Opacity:", role="text"), OPACITY)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        W, H = SIZE
        left, top = W - w - RIGHT, H - h - BOTTOM
        foreseen = source.astype(float)
        part = foreseen[top:top + h, left:left + w]
        foreseen[top:top + h, left:left + w] = part * (100 - OPACITY) / 100 + logo.astype(float) * OPACITY / 100
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            off = np.abs(pixels - foreseen).max(axis=2)
            assert off.max() <= 2, "%s: %d samples stray (by up to %d), the first at %s" % (
                name, int((off > 2).sum()), off.max(), np.argwhere(off > 2)[0])
        print("%d outputs, the picture blended at 40 %% with its corner at (%d, %d), every sample as foreseen" % (
            len(names), left, top))


if __name__ == "__main__":
    main(journey)
