"""One batch of a colour and an output function, each set to values other than its
defaults in the real add-function dialog, with JPEG the window's format: Color Permutation
by a colour rotation with the angle 120 degrees (default the chromatic involution, angle
0), JPEG File Size reducing the quality to reach 800 KB on camera-size pictures, 40 KB on
small ones (default no special size, 512 KB).
The camera-size pictures hold four flat blocks above, red, green, blue and grey, and
seeded noise below (which at the usual qualities takes far more than the target, checked
with Pillow first). Pillow reads the outputs: each JPEG is at most the target, and over
three quarters of it (the quality search halves its step down to single levels, so it
settles just under the target: a function that took the default 512 KB falls short of
that), keeps its size in pixels, and each block's colour has its hue turned by 120
degrees, the lightness and saturation kept: red becomes green, green blue, blue red, the
grey stays grey."""

import io
import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, choose_item, count,
                                          gradient_batch, newest, run_batch, set_field, use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE, TARGET_KB = ((3000, 2000), 800) if full_size() else ((640, 480), 40)
BLOCKS = [((200, 30, 30), (30, 200, 30)), ((30, 200, 30), (30, 30, 200)), ((30, 30, 200), (200, 30, 30)),
          ((128, 128, 128), (128, 128, 128))]             # source colour, turned by 120 degrees


def picture():
    w, h = SIZE
    rgb = np.random.default_rng(40).integers(0, 256, size=(h, w, 3), dtype=np.uint8)
    for i, (colour, _) in enumerate(BLOCKS):
        rgb[:h // 2, i * w // 4:(i + 1) * w // 4] = colour
    return rgb


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        source = picture()
        usual = io.BytesIO()
        Image.fromarray(source, "RGB").save(usual, "JPEG", quality=75)
        assert usual.tell() > 2 * TARGET_KB * 1024, "the noise takes only %d bytes at quality 75" % usual.tell()
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            before = count(s, dialog, "Angle:", "text")
            add_with_menu(s, dialog, "Color Permutation", "Chromatic Involution", 6, "Color Rotation with angle")
            set_field(s, dialog, newest(s, dialog, "Angle:", "text", before), 120)
            before = count(s, dialog, "no special size", "combo box")
            add_with_fields(s, dialog, "JPEG File Size", [("Size (KB):", TARGET_KB)])
            choose_item(s, dialog, newest(s, dialog, "no special size", "combo box", before), 2,
                        "reduce quality to reach")

        use_batch_as_png(s, browser, png=False)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.jpg" % i for i in range(COUNT)], names
        w, h = SIZE
        for name in names:
            path = os.path.join(out, name)
            size = os.path.getsize(path)
            assert 0.75 * TARGET_KB * 1024 < size <= TARGET_KB * 1024, "%s: %d bytes, not just under %d KB" % (
                name, size, TARGET_KB)
            with Image.open(path) as im:
                assert im.format == "JPEG" and im.size == SIZE, (name, im.format, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            for i, (_, turned) in enumerate(BLOCKS):
                block = pixels[20:h // 2 - 20, i * w // 4 + 20:(i + 1) * w // 4 - 20].reshape(-1, 3).mean(axis=0)
                assert np.abs(block - turned).max() <= 12, "%s: block %d is %s, foreseen %s" % (
                    name, i, block.round(), turned)
        print("%d JPEG outputs of %d bytes at most, the blocks' hues turned by 120 degrees" % (len(names), size))


if __name__ == "__main__":
    main(journey)
