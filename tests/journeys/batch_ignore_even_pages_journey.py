"""Ignore Even Pages in the real add-function dialog (it has no setting), over one-page
pictures beside a four-page TIFF file whose pages are four flat colours. The function
leaves out a page of a document of two or more pages whose zero-based index is odd, and
never a one-page picture. A batch run makes each source's first page (index 0) current,
so every source is written: the files written (names) and the colour of the TIFF's output
(Pillow, its first page's) show it. A function that took the first page or a one-page
picture for an even page would leave their outputs out."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch_settled, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 4 if full_size() else 2
SIZE = (3000, 2000) if full_size() else (640, 480)
PAGES = [(200, 30, 40), (20, 180, 60), (30, 40, 210), (210, 200, 20)]


def four_pages(folder):
    frames = [Image.new("RGB", SIZE, c) for c in PAGES]
    frames[0].save(os.path.join(folder, "pages.tif"), save_all=True, append_images=frames[1:])
    with Image.open(os.path.join(folder, "pages.tif")) as im:
        assert im.n_frames == len(PAGES), im.n_frames


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE, also=four_pages)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Ignore Even Pages")

        use_batch_as_png(s, browser)
        expected = ["img_%03d.png" % i for i in range(COUNT)] + ["pages.png"]
        names = run_batch_settled(s, browser, out, expected)
        assert names == expected, names
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            foreseen = np.broadcast_to(PAGES[0], pixels.shape) if name == "pages.png" else source
            off = np.abs(pixels - foreseen).max()
            assert off <= 1, "%s: the pixels stray from its source's first page by up to %d" % (name, off)
        print("%d outputs, every one-page picture and the four-page file's first page written" % len(names))


if __name__ == "__main__":
    main(journey)
