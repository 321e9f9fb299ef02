"""One batch of a canvas and two output functions, set in the real add-function dialog,
with JPEG left in the window's format menu: Scale to UHD with Crop set to fill the frame
and crop (default: fitted inside, with bands), Use Original Format, Delete Original. What
each does shows: the outputs are PNG files named .png as their sources were (not the
window's JPEG), their samples those of the 640 x 480 gradient brought by one factor, 6, to
cover the 3840 x 2160 frame and cut to it in the middle (numpy foresees every one, Pillow
reads them); and once they are written the source folder is empty."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, add_with_menu, gradient_batch, run_batch, use_batch_as_png
from batch_scale_frame_shadow_journey import covering_gradient
from journey import Session, full_size, idle_before, main, require_tools, wait_until

COUNT = 3 if full_size() else 2
SIZE, UHD = (3000, 2000) if full_size() else (640, 480), (3840, 2160)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Scale to UHD with Crop", "fit inside, fill bands", 1, "fill frame, crop")
            add_function(s, dialog, "Use Original Format")
            add_function(s, dialog, "Delete Original")

        use_batch_as_png(s, browser, png=False)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names
        wait_until(lambda: not os.listdir(src), 60, "the originals deleted",
                   doomed=idle_before(s, lambda: not os.listdir(src), "the originals deleted"))

        foreseen = covering_gradient(SIZE, SIZE, UHD)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.format == "PNG" and im.size == UHD, (name, im.format, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            off = np.abs(pixels - foreseen)[8:-8, 8:-8].max(axis=2)      # the resampling's edges aside
            assert off.max() <= 3, "%s: %d samples stray, by up to %.0f, the first at %s" % (
                name, int((off > 3).sum()), off.max(), np.argwhere(off > 3)[0] + 8)
        print("%d PNG outputs of %dx%d covering the frame, the originals deleted" % (COUNT, UHD[0], UHD[1]))


if __name__ == "__main__":
    main(journey)
