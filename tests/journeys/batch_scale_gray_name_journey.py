"""One batch of size, colour and name functions, each set to a value other than its
default in the real add-function dialog: Scale to Pixel Count 60,000 (300 x 200 for the
3:2 pictures), Change Color Mode to 16-bit grayscale, Replace Text in File Name
"img" with "pic". Pillow reads each output: named pic_NNN.png, 300 x 200, 16-bit grey
whose samples follow the source's luminance (numpy, at the scaled size)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, gradient_batch, run_batch,
                                          use_batch_as_png)
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Scale to Pixel Count", [("Pixels:", 60000)])
            add_with_menu(s, dialog, "Change Color Mode", "RGB (32 bit)", -1, "grayscale (16 bit)")
            add_with_fields(s, dialog, "Replace Text in File Name", [("Replace:", "img"), ("With:", "pic")])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["pic_%03d.png" % i for i in range(COUNT)], names

        luminance = source.astype(float) @ np.array([0.299, 0.587, 0.114])
        small = np.asarray(Image.fromarray(luminance.astype(np.float32), "F").resize((300, 200), Image.BOX))
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (300, 200), (name, im.size)
                assert im.mode.startswith("I"), (name, im.mode)
                with open(os.path.join(out, name), "rb") as f:
                    header = f.read(26)
                assert header[24:26] == b"\x10\x00", "%s: bit depth %d, colour type %d" % (name, header[24], header[25])
                grey = np.asarray(im).astype(float) / 65535 * 255
            off = np.abs(grey - small)
            assert np.percentile(off, 99) <= 3.5, "%s: the greys stray from the luminance by %.1f" % (
                name, np.percentile(off, 99))
        print("%d outputs %s, 300 x 200, 16-bit grey as the luminance" % (COUNT, names[0]))


if __name__ == "__main__":
    main(journey)
