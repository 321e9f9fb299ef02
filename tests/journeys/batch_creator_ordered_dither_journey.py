"""One batch of an output and a colour-table function, each set off its default in the real
add-function dialog: Set Creator "ABCD" (default the program's own, ODLT) and Ordered
Dither with the 4 x 4 matrix (default 2 x 2). What each does shows where it can: every
written file carries the creator ABCD in its Finder information (the extended attribute
read by Python's os.getxattr, bytes 4 to 7), the batch list describes the dither as
"4x4", and as an ordered dither leaves the pixels as they are, Pillow finds every sample
of each output equal to its source's."""

import os

import numpy as np
from PIL import Image

from batch_alpha_format_journey import description_cells
from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, gradient_batch, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
FINDER_INFO = "user.com.apple.FinderInfo"


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Set Creator", [("Creator:", "ABCD")])
            add_with_menu(s, dialog, "Ordered Dither", "2x2", 1, "4x4")
        wait_until(lambda: "4x4" in description_cells(s, browser), 30, "the dither described as 4x4")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        for name in names:
            path = os.path.join(out, name)
            info = os.getxattr(path, FINDER_INFO)
            assert info[4:8] == b"ABCD", "%s: type and creator %r" % (name, info[:8])
            with Image.open(path) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB"))
            assert (pixels == source).all(), "%s: %d samples changed" % (name, int((pixels != source).sum()))
        print("%d outputs of creator ABCD, their pixels the sources', the dither described as 4x4" % len(names))


if __name__ == "__main__":
    main(journey)
