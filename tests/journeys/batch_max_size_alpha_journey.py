"""One batch of size, alpha and name functions, each set to a value other than its
default in the real add-function dialog: Maximum Size 300 x 250 (proportional), Set Alpha
Channel 100 then Remove Alpha Channel, Add Text to File Name "_max" after the name.
Pillow reads each output: named img_NNN_max.png, 300 x 200 (the 3:2 picture fitted
inside), without alpha, its colours those of the source at that size (numpy, within the
resampling's rounding)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_fields, gradient_batch, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Maximum Size", [("Maximum width:", 300), ("Maximum height:", 250)])
            add_with_fields(s, dialog, "Set Alpha Channel", [("Alpha:", 100)])
            add_function(s, dialog, "Remove Alpha Channel")
            add_with_fields(s, dialog, "Add Text to File Name", [("Text:", "_max")])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d_max.png" % i for i in range(COUNT)], names

        small = np.asarray(Image.fromarray(source).resize((300, 200), Image.BOX)).astype(int)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (300, 200) and im.mode == "RGB", (name, im.size, im.mode)
                pixels = np.asarray(im).astype(int)
            off = np.abs(pixels - small)
            assert np.percentile(off, 99) <= 3, "%s: the colours stray by %.0f" % (name, np.percentile(off, 99))
        print("%d outputs %s, 300 x 200, no alpha" % (COUNT, names[0]))


if __name__ == "__main__":
    main(journey)
