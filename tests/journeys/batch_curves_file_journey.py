"""Curves with a curves file chosen in the file dialog of the real add-function dialog (the
pop-up's Choose…, the path typed; default no file), over camera-size gradients (red across,
green down, blue 160). The file, written here in the curves file layout (big-endian 16-bit
numbers: version 1, four curves, each a point count and its points as output then input
level), holds a line per channel: red turned over (0 to 255, 255 to 0), green lifted into
64 to 192, blue brought down into 0 to 128, the first curve the identity. Pillow reads the
outputs and numpy checks every sample by the plain definition, each channel mapped through
its own line: v becomes 255 - v in red, 64 + v / 2 in green, v / 2 in blue."""

import os
import struct

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, choose_file, gradient_batch, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
# (input, output) points of the four curves: the first, then red, green and blue.
CURVES = [[(0, 0), (255, 255)], [(0, 255), (255, 0)], [(0, 64), (255, 192)], [(0, 0), (255, 128)]]


def curves_file(path, curves):
    words = [1, len(curves)]
    for points in curves:
        words.append(len(points))
        for x, y in points:
            words += [y, x]
    with open(path, "wb") as f:
        f.write(struct.pack(">%dh" % len(words), *words))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "curves")
        os.makedirs(folder)
        path = os.path.join(folder, "tones.curve")
        curves_file(path, CURVES)
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Curves")
            popup = s.wait_control(dialog, name="<none>", role="combo box", timeout=20)  # named by its entry
            choose_file(s, dialog, popup, path, downs=1)
            wait_until(lambda: s.controls(dialog, name=".*/tones\\.curve$", role="combo box"), 20,
                       "the pop-up to show the curves file")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        v = source.astype(float)
        foreseen = np.dstack([255 - v[..., 0], 64 + v[..., 1] * 128 / 255, v[..., 2] * 128 / 255])
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            off = np.abs(pixels - foreseen).max(axis=(0, 1))
            assert off.max() <= 1.5, "%s: red, green and blue stray from their lines by up to %s" % (name, off)
        print("%d outputs, each channel through its own line (within %s)" % (len(names), off))


if __name__ == "__main__":
    main(journey)
