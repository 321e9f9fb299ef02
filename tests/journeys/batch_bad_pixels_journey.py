"""Remove Bad Pixels with a map chosen in the file dialog of the real add-function dialog
(the path typed; default no map), over camera-size pictures of seeded noise. The map is
an 8-bit grey picture of the same size, black but for scattered bright pixels, a run of
six, pixels in the first column, and the two levels either side of the threshold (30 is
no bad pixel, 31 is). Pillow reads the outputs and numpy checks every sample by the plain
definition: each pixel whose map level is above 30 takes the colour of its left neighbour
as repaired so far (so a run takes the colour of the good pixel before it), black in the
first column; every other pixel keeps its colour."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, choose_file, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)


def bad_pixel_map(size):
    """The map's levels: black, 400 scattered pixels at 255, a run of six at 200, three
    pixels of the first column at 90, one at 30 and one at 31."""
    w, h = size
    rng = np.random.default_rng(51)
    levels = np.zeros((h, w), np.uint8)
    levels[rng.integers(0, h, 400), rng.integers(1, w, 400)] = 255
    levels[100, 300:306] = 200
    levels[[10, 200, 479], 0] = 90
    levels[50, 50], levels[60, 60] = 30, 31
    return levels


def repaired(source, levels):
    out = source.copy()
    for y, x in np.argwhere(levels > 30):      # row by row, left to right
        out[y, x] = out[y, x - 1] if x > 0 else 0
    return out


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        source = np.random.default_rng(52).integers(0, 256, size=(h, w, 3))
        levels = bad_pixel_map(SIZE)
        maps = os.path.join(s.home, "maps")
        os.makedirs(maps)
        Image.fromarray(levels, "L").save(os.path.join(maps, "sensor.png"))
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Remove Bad Pixels")
            choose_file(s, dialog, s.wait_control(dialog, name="Choose\u2026", role="push button", timeout=20),
                        os.path.join(maps, "sensor.png"))
            wait_until(lambda: s.controls(dialog, name="sensor.png", role="label"), 20, "the map's name in the view")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = repaired(source, levels)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            wrong = (pixels != foreseen).any(axis=2)
            assert not wrong.any(), "%s: %d pixels differ, the first at %s" % (name, int(wrong.sum()),
                                                                               np.argwhere(wrong)[0])
        print("%d outputs, the %d bad pixels of the map repaired from the left, every sample as foreseen" % (
            len(names), int((levels > 30).sum())))


if __name__ == "__main__":
    main(journey)
