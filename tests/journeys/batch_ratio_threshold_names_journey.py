"""One batch of crop, tone, alpha and condition functions, each set to a value other than
its default in the real add-function dialog: Do Export If Name with "img_", Do Not Export
If Name with "_001", Crop to Ratio 1 : 1, Threshold 100, Set Alpha Channel 60 and Invert
Alpha Channel. The source folder also holds other_000.png. Pillow reads the outputs: only
the img_ pictures but img_001 are written, each a square of the picture's height (its
middle), black where the source's luminance is below 100 and white elsewhere (numpy),
with alpha 255 - 60 everywhere."""

import os
import shutil

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_fields, gradient_batch, run_batch_settled,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (4, (600, 400))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        def other_name(src):
            shutil.copyfile(os.path.join(src, "img_000.png"), os.path.join(src, "other_000.png"))
        src, out, source, browser = gradient_batch(s, COUNT, SIZE, also=other_name)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Do Export If Name", [("Name contains:", "img_")])
            add_with_fields(s, dialog, "Do Not Export If Name", [("Name contains:", "_001")])
            add_with_fields(s, dialog, "Crop to Ratio", [("Width part:", 1), ("Height part:", 1)])
            add_with_fields(s, dialog, "Threshold", [("Threshold:", 100)])
            add_with_fields(s, dialog, "Set Alpha Channel", [("Alpha:", 60)])
            add_function(s, dialog, "Invert Alpha Channel")

        use_batch_as_png(s, browser)
        expected = ["img_%03d.png" % i for i in range(COUNT) if i != 1]
        names = run_batch_settled(s, browser, out, expected)
        assert names == expected, names

        h, w = SIZE[1], SIZE[1]
        left = (SIZE[0] - w) // 2
        luminance = source.astype(float) @ np.array([0.299, 0.587, 0.114])
        foreseen = np.where(luminance[:, left:left + w] < 100, 0, 255)
        for name in expected:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (w, h) and im.mode in ("LA", "RGBA"), (name, im.size, im.mode)
                pixels = np.asarray(im.convert("RGBA")).astype(int)
            assert (pixels[..., 3] == 195).all(), "%s: alpha %s" % (name, np.unique(pixels[..., 3])[:8])
            assert (pixels[..., 0] == pixels[..., 1]).all() and (pixels[..., 1] == pixels[..., 2]).all(), name
            assert set(np.unique(pixels[..., 0])) <= {0, 255}, "%s: not black and white" % name
            wrong = (pixels[..., 0] != foreseen).mean()
            assert wrong < 0.01, "%s: %.1f %% of the pixels on the wrong side of the threshold" % (name, 100 * wrong)
        print("%s written, 400 x 400, black and white, alpha 195" % ", ".join(expected))


if __name__ == "__main__":
    main(journey)
