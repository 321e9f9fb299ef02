"""Auto Levels set to the white point only (default black and white) in the real
add-function dialog, over grey pictures whose levels run from 40 to 180 across (the same in
red, green and blue). Pillow reads each output and numpy checks it against the plain
definition: the brightest levels are brought to white and the black point stays at 0, so
each level v becomes v x 255 / w for the one white point w the histogram gives, the darkest
column near 40 x 255 / 180 (a black point moved up to 40 would make it black)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_menu, gradient_batch, grey_columns, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
LOW, HIGH = 40, 180


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        levels = np.round(LOW + (HIGH - LOW) * np.arange(w) / (w - 1)).astype(np.uint8)
        grey = grey_columns(levels, h)

        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=grey)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Auto Levels", "black&white", 1, "white only")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                row = np.asarray(im.convert("RGB")).astype(float)[h // 2]
            white = HIGH * 255 / row[-1].max()
            foreseen = np.minimum(255, levels.astype(float) * 255 / white)
            off = np.abs(row - foreseen[:, None]).max()
            assert row[-1].min() >= 250 and off <= 2, (
                "%s: not v x 255 / %.1f: strays by %.1f, the darkest column %s, the brightest %s" % (
                    name, white, off, row[0], row[-1]))
            assert abs(row[0].mean() - LOW * 255 / HIGH) <= 6, "%s: the black point moved: %s" % (name, row[0])
        print("%d outputs: levels times 255 / %.1f, the darkest column %.0f" % (len(names), white, row[0].mean()))


if __name__ == "__main__":
    main(journey)
