"""The five functions the add-function dialog leaves out, which reach a batch only through a
stored batch file: a batch file written here (the keyed archive the program saves: an array
of batch functions, each the dictionary of its settings) is opened through the convert
window's Batch > Open… panel, its path typed, and run over camera-size gradients. Each is
set off its default: Grayscale to 16 greys (default 4), Replace Color Table with a table of
16 colours of its own (default all black), Sort Color Table in inverse order (default
normal), Minimize Color Table (no setting), Colors to 64 bits per pixel (default 8, which
the engine refuses). The batch list shows the five by name. The PNG header and Pillow read
the outputs: 16 bits per sample (64 bits per pixel), and every pixel the nearest of the 16
greys 0, 17, ... 255 to its grey (30 R + 59 G + 11 B) / 100; 4 greys, or 256, would give
other levels. The colour-table functions leave no mark a tool can read here: only the
colour table of a picture of 8 bits or fewer changes, which no writer of a grey picture
uses, and minimising and sorting change nothing; the run writes every output with them."""

import os
import struct

import numpy as np
from PIL import Image

from batch_alpha_format_journey import batch_file, description_cells
from batch_geometry_marks_journey import gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, keyed_batch, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
# Sixteen colours of the replacing table, one per grey level's sixteenth.
TABLE = [(17 * i, 255 - 17 * i, (80 + 37 * i) % 256) for i in range(16)]


def function(name, action, controller, **keys):
    return dict(action=action, active=True, name=name, controller=controller, **keys)


def colour_table(colours):
    """256 colours of three 16-bit components (in this machine's order), black after the given."""
    words = [c * 257 for rgb in colours for c in rgb] + [0] * 3 * (256 - len(colours))
    return struct.pack("<%dH" % len(words), *words)


def png_bit_depth(path):
    with open(path, "rb") as f:
        header = f.read(26)
    return header[24], header[25]          # IHDR: bit depth, colour type


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        stored = os.path.join(s.home, "colour tables.odaction")
        with open(stored, "wb") as f:
            f.write(keyed_batch([
                function("Grayscale", 3, "ODGrayscaleBatchController", grayscale=1, useDither=0),
                function("Replace Color Table", 36, "ODReplaceColorTableBatchController", colorArray=colour_table(TABLE)),
                function("Sort Color Table", 21, "ODSortColorTableBatchController", sortingKind=1),
                function("Minimize Color Table", 11, "ODMinimizeColorTableBatchController"),
                function("Colors", 4, "ODColorsBatchController", depth=6, colorTable=1, optimizeColorTable=0,
                         dither=0, resColor=0),
            ]))
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        batch_file(s, browser, 1, stored, "^Open Batch$")
        listed = ["Grayscale", "Replace Color Table", "Sort Color Table", "Minimize Color Table", "Colors"]
        wait_until(lambda: [c for c in description_cells(s, browser) if c in listed] == listed, 30,
                   "the stored functions in the batch list")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        v = source.astype(int)
        grey = (30 * v[..., 0] + 59 * v[..., 1] + 11 * v[..., 2]) // 100
        kept = (grey * 15 + 127) // 255 * 17          # the nearest of the 16 greys 0, 17, ... 255
        for name in names:
            path = os.path.join(out, name)
            assert png_bit_depth(path) == (16, 2), "%s: bit depth and colour type %s" % (name, png_bit_depth(path))
            with Image.open(path) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            off = np.abs(pixels - kept[..., None]).max()
            assert off == 0, "%s: %d samples are not the nearest of 16 greys (levels %s)" % (
                name, int((pixels != kept[..., None]).sum()), np.unique(pixels)[:20])
        print("%d outputs of 16 bits per sample, every pixel the nearest of 16 greys" % len(names))

if __name__ == "__main__":
    main(journey)
