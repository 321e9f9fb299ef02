"""One batch of a crop, a print size and a comment, each set to a value other than its
default in the real add-function dialog: Crop to 500 x 300 (default 640 x 400), Print Size
of Long Edge 10 inches (default 7), Comment "Taken on the shelf" (default none). Pillow
reads each output: 500 x 300, the middle of the camera-size gradient sample for sample
(numpy); its resolution 500 / 10 = 50 dpi, the pixels not resampled; the comment in its
text."""

import os

import numpy as np
from PIL import Image

from batch_crop_text_gamma_journey import bring_into_view
from batch_geometry_marks_journey import add_dialog, add_function, add_with_fields, gradient_batch, run_batch, \
    use_batch_as_png
from journey import Session, full_size, main, replace_text, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (640, 480))
CROP, INCHES, COMMENT = (500, 300), 10, "Taken on the shelf"


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Crop", [("Width:", CROP[0]), ("Height:", CROP[1])])
            add_with_fields(s, dialog, "Print Size of Long Edge", [("Long edge:", INCHES)])
            add_function(s, dialog, "Comment")
            comment = s.wait_control(dialog, name="Comment:", timeout=20)
            bring_into_view(s, dialog, comment)
            replace_text(s, comment, COMMENT)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        w, h = SIZE
        left, top = (w - CROP[0]) // 2, (h - CROP[1]) // 2
        foreseen = source[top:top + CROP[1], left:left + CROP[0]].astype(int)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == CROP, (name, im.size)
                dpi = im.info.get("dpi")
                assert dpi and round(dpi[0]) == CROP[0] / INCHES and round(dpi[1]) == CROP[0] / INCHES, (name, dpi)
                texts = [v for v in im.info.values() if isinstance(v, str)]
                assert COMMENT in texts, (name, "no comment", im.info)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            off = np.abs(pixels - foreseen).max()
            assert off <= 1, "%s: the crop is not the middle of the picture (off by %d)" % (name, off)
        print("%d outputs of %dx%d at %s dpi with the comment" % (COUNT, CROP[0], CROP[1], dpi))


if __name__ == "__main__":
    main(journey)
