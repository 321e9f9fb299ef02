"""One batch of a trim and a halftone function, each set to values other than its defaults
in the real add-function dialog: Smart Trim of the background (48, 160, 96) (default
white, typed into the colour dialog) with tolerance 8 (default 0), then Dither with the
triangle matrix (default darken linear) in cells of 3 x 3 (default 2 x 2). The sources are
a grey ramp (0 to 255 across, 600 x 400) in a frame of that colour 10, 20, 30 and 40
pixels wide whose pixels stray from it by up to 5 levels. Pillow reads the outputs and
numpy checks them by the plain definitions: the frame trimmed away on all four sides, then
every pixel of the ramp a cell of 3 x 3 black and white dots (1800 x 1200), each cell as
light on average as its pixel was, to within one dot (255 / 9), and a cell of k black dots
blackens the first k of the triangle matrix's order, the diagonals from the bottom left
corner towards the top right one, each from top to bottom (the darken linear matrix fills
the bottom row first)."""

import os

import numpy as np
from PIL import Image

from batch_border_flatten_transparent_journey import FRAME_COLOUR, framed
from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, choose_colour, choose_item,
                                          gradient_batch, grey_columns, run_batch, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
INNER = (600, 400)
CELL = 3
DIAGONALS = [(2, 0), (1, 0), (2, 1), (0, 0), (1, 1), (2, 2), (0, 1), (1, 2), (0, 2)]   # (row, column) of a cell


def diagonal_cells():
    """The 3 x 3 patterns of 0 to 9 black dots in the triangle matrix's order: [k][row][column]."""
    patterns = np.zeros((10, CELL, CELL), bool)
    for k in range(10):
        for row, column in DIAGONALS[:k]:
            patterns[k, row, column] = True
    return patterns


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        levels = np.round(np.arange(INNER[0]) * 255 / (INNER[0] - 1))
        source = framed(grey_columns(levels, INNER[1]))
        src, out, _, browser = gradient_batch(s, COUNT, source.shape[1::-1], picture=source)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Smart Trim", [("Tolerance:", 8)])
            choose_colour(s, dialog, s.wait_control(dialog, name="Background:", role="push button", timeout=20),
                          FRAME_COLOUR)
            add_with_menu(s, dialog, "Dither", "(Darken Linear)", 1, "(Triangle)")
            choose_item(s, dialog, s.wait_control(dialog, name="2x2", role="combo box", timeout=20), 1, "3x3")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        w, h = INNER
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (CELL * w, CELL * h), (name, im.size)
                pixels = np.asarray(im.convert("L")).astype(float)
            assert set(np.unique(pixels)) <= {0, 255}, "%s: not black and white dots: %s" % (name, np.unique(pixels)[:8])
            dots = (pixels == 0).reshape(h, CELL, w, CELL).transpose(0, 2, 1, 3)     # [y][x][row][column]
            foreseen_dots = diagonal_cells()[dots.sum(axis=(2, 3))]
            wrong = (dots != foreseen_dots).any(axis=(2, 3))
            assert not wrong.any(), "%s: %d cells not in the triangle order, the first at %s: %s" % (
                name, int(wrong.sum()), np.argwhere(wrong)[0], dots[tuple(np.argwhere(wrong)[0])].astype(int).tolist())
            cells = pixels.reshape(h, CELL, w, CELL).mean(axis=(1, 3))
            off = np.abs(cells - levels[None, :])
            assert off.max() <= 255 / CELL ** 2 + 1, "%s: a cell strays by %.0f from its level, the first at %s" % (
                name, off.max(), np.argwhere(off > 255 / CELL ** 2 + 1)[0])
        print("%d outputs of %dx%d dots, each 3 x 3 cell within %.0f of its level" % (len(names), CELL * w, CELL * h,
                                                                                       off.max()))


if __name__ == "__main__":
    main(journey)
