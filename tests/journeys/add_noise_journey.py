"""Adjust > Add Noise... on a flat grey picture: the field opens at variance 2; typing 50
and OK adds Gaussian noise whose variance, measured with numpy over the saved file's
pixels, is within 10 % of the kernel's 10 x 50 for 8-bit components, while the mean stays
near the grey."""

import os

from journey import Session, full_size, main, save_as, text, type_into, wait_until

TITLE = "^Add Noise$"


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        size = (400, 300) if full_size() else (160, 120)
        source = os.path.join(s.work, "flat.png")
        Image.new("RGB", size, (128, 128, 128)).save(source)
        s.launch(source)
        win = s.wait_window(r"^flat\.png")

        s.menu(win, "Adjust", "Add Noise...")
        dialog = s.wait_window(TITLE)
        field = s.wait_control(dialog, role="text", index=0)
        wait_until(lambda: text(field) == "2", 30, "the variance to open at 2 (%r)" % text(field))
        type_into(s, dialog, field, "50")
        wait_until(lambda: text(field) == "50", 30, "the field to keep 50 (%r)" % text(field))
        s.key(dialog, "Return")
        s.wait_no_window(TITLE)
        with Image.open(save_as(s, win, "noisy.png")) as im:
            pixels = np.asarray(im.convert("RGB"), dtype=np.float64)
        variance = pixels.var()
        assert abs(variance - 500) <= 50, "the noise's variance is %.1f, not 10 x 50" % variance
        assert abs(pixels.mean() - 128) < 3, "the mean moved to %.1f" % pixels.mean()


if __name__ == "__main__":
    main(journey)
