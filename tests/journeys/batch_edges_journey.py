"""Edges in the real add-function dialog (it has no setting), over camera-size pictures
of flat blocks: four columns of strongly different colours, their lower half in a second
set of colours. Pillow reads the outputs and numpy checks them by the plain definition:
the gradient of a flat area is nought, so every pixel further than the gradient's and the
5 x 5 blur's reach (4 pixels) from a block's border turns white, while the pixels on
either side of a border, where the blurred gradient is strong, keep their own colour. An
edge image left undone keeps the blocks' colours; one applied everywhere whitens the
borders too."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
TOP = [(200, 30, 40), (20, 180, 60), (30, 40, 210), (210, 200, 20)]
BOTTOM = [(20, 200, 210), (220, 30, 200), (230, 120, 10), (10, 10, 10)]
REACH = 4


def blocks(size):
    w, h = size
    picture = np.zeros((h, w, 3), np.uint8)
    step = w // len(TOP)
    for i, (top, bottom) in enumerate(zip(TOP, BOTTOM)):
        picture[:h // 2, i * step:(i + 1) * step] = top
        picture[h // 2:, i * step:(i + 1) * step] = bottom
    return picture, [i * step for i in range(1, len(TOP))], [h // 2]


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        source, columns, rows = blocks(SIZE)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Edges")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        # Distance of every pixel from the nearest border between blocks.
        y, x = np.mgrid[0:h, 0:w]
        near = np.zeros((h, w), bool)
        for c in columns:
            near |= (x >= c - REACH) & (x < c + REACH)
        for r in rows:
            near |= (y >= r - REACH) & (y < r + REACH)
        # The pixels either side of a column border, away from the row border and the corners.
        border = np.zeros((h, w), bool)
        away = (np.abs(y - rows[0]) > REACH + 2) & (y > REACH) & (y < h - REACH)
        for c in columns:
            border |= ((x == c - 1) | (x == c)) & away
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            flat = pixels[~near]
            assert (flat == 255).all(), "%s: %d pixels of the flat areas are not white, e.g. %s" % (
                name, int((flat != 255).any(axis=1).sum()), flat[(flat != 255).any(axis=1)][:3].tolist())
            off = np.abs(pixels[border] - source[border].astype(int)).max()
            assert off == 0, "%s: the pixels beside the borders lost their colours (by up to %d)" % (name, off)
        print("%d outputs, the flat areas white, %d border pixels in their own colours" % (
            len(names), int(border.sum())))


if __name__ == "__main__":
    main(journey)
