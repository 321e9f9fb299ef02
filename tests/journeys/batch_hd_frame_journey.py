"""Scale to HD with Crop set to fill the frame and crop (default: fitted inside, with
bands) in the real add-function dialog. Pillow reads each output: 1920 x 1080, the
gradient brought by one factor to cover the frame (a 3,000 x 2,000 picture at 1920 x 1280)
and cut to it in the middle, with no band (numpy foresees every sample from where it lies
in the source)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_with_menu, gradient_batch, run_batch, use_batch_as_png
from batch_scale_frame_shadow_journey import covering_gradient
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (640, 480))
HD = (1920, 1080)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_menu(s, dialog, "Scale to HD with Crop", "fit inside, fill bands", 1, "fill frame, crop")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        foreseen = covering_gradient(SIZE, SIZE, HD)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == HD, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            off = np.abs(pixels - foreseen)[4:-4, 4:-4].max(axis=2)      # the resampling's edges aside
            assert off.max() <= 3, "%s: %d samples stray, by up to %.0f, the first at %s" % (
                name, int((off > 3).sum()), off.max(), np.argwhere(off > 3)[0] + 4)
        print("%d outputs of %dx%d covering the frame, the samples within %.0f" % (COUNT, HD[0], HD[1], off.max()))


if __name__ == "__main__":
    main(journey)
