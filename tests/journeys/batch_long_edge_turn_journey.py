"""One batch of size and turn functions, each set to a value other than its default in
the real add-function dialog: Scale Long Edge to 450 pixels, then Rotate by 180 degrees.
Pillow reads each output: 450 x 300 (the long edge scaled, the proportions kept), the
source at that size turned half way round (numpy, within the resampling's rounding)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, gradient_batch, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Scale Long Edge", [("Long edge:", 450)])
            add_with_menu(s, dialog, "Rotate", "90\u00B0 CW", 1, "180\u00B0")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        small = np.asarray(Image.fromarray(source).resize((450, 300), Image.BICUBIC)).astype(int)
        foreseen = np.rot90(small, 2)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (450, 300), (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            off = np.abs(pixels - foreseen)
            assert np.percentile(off, 99) <= 3, "%s: the colours stray by %.0f" % (name, np.percentile(off, 99))
        print("%d outputs of 450 x 300, turned half way round" % COUNT)


if __name__ == "__main__":
    main(journey)
