"""One batch of a filter, a line and an alpha function, each set to a value other than its
default in the real add-function dialog, over camera-size pictures of seeded noise with a
white block in them: Filter Matrix with the lopsided kernel 1 above, 1 in the middle, 2 on
the right (default the identity), Video Fields keeping the odd field (default the even),
Add Alpha Channel with white pixels transparent (default opaque). numpy foresees every
output sample from the source by the functions' plain definitions and Pillow reads the
outputs: each pixel (above + middle + 2 x right) / 4, cut to a whole level, the picture's
edge pixels repeated beyond it; then each even row (0, 2, ...) a copy of the odd row below
it; alpha 0 where all three samples are 255, 255 elsewhere. The noise makes every sample
tell where it came from, so a kernel turned or mirrored, or the other field kept, shows."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_menu, count, gradient_batch, run_batch,
                                          set_field, use_batch_as_png)
from journey import Session, full_size, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
KERNEL = [[0, 1, 0], [0, 1, 2], [0, 0, 0]]       # rows top to bottom, columns left to right
BLOCK = (slice(100, 220), slice(200, 420))       # rows, columns of the white block


def noise_picture():
    rng = np.random.default_rng(22)
    w, h = SIZE
    rgb = rng.integers(0, 250, size=(h, w, 3), dtype=np.uint8)
    rgb[BLOCK] = 255
    return rgb


def foreseen_of(source):
    h, w = source.shape[:2]
    padded = np.pad(source.astype(np.int64), ((1, 1), (1, 1), (0, 0)), mode="edge")
    total = np.zeros((h, w, 3), np.int64)
    for r in range(3):
        for c in range(3):
            total += KERNEL[r][c] * padded[r:r + h, c:c + w]
    filtered = np.clip(total // sum(map(sum, KERNEL)), 0, 255)
    filtered[0:h - 1:2] = filtered[1:h:2]          # the odd field kept: row 2k is row 2k + 1
    alpha = np.where((filtered == 255).all(axis=2), 0, 255)
    return filtered, alpha


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        source = noise_picture()

        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            before = count(s, dialog, ".*", "text")
            add_function(s, dialog, "Filter Matrix")
            cells = wait_until(lambda: (lambda found: found[before:before + 9] if len(found) >= before + 9 else None)(
                s.controls(dialog, name=".*", role="text")), 20, "the matrix's nine cells")
            for i, cell in enumerate(cells):
                value = KERNEL[i // 3][i % 3]
                if value != (1 if i == 4 else 0):
                    set_field(s, dialog, cell, value)
            add_with_menu(s, dialog, "Video Fields", "even field", 1, "odd field")
            add_with_menu(s, dialog, "Add Alpha Channel", "255 if RGB = 255", 1, "0 if RGB = 255")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen, alpha = foreseen_of(source)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE and im.mode == "RGBA", (name, im.size, im.mode)
                pixels = np.asarray(im).astype(int)
            diff = np.abs(pixels[..., :3] - foreseen).max(axis=2)
            assert diff.max() <= 1, "%s: %d samples differ (by up to %d), the first at %s" % (
                name, int((diff > 1).sum()), diff.max(), np.argwhere(diff > 1)[0])
            wrong = pixels[..., 3] != alpha
            assert not wrong.any(), "%s: %d alpha values wrong, the first at %s (%d)" % (
                name, int(wrong.sum()), np.argwhere(wrong)[0], pixels[..., 3][wrong][0])
        print("%d outputs: the kernel's sums, the odd field doubled, the white block transparent (%d pixels)" % (
            len(names), int((alpha == 0).sum())))


if __name__ == "__main__":
    main(journey)
