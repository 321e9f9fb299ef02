"""One batch of tone and canvas functions, each set to a value other than its default in
the real add-function dialog: Levels (input 20 to 200, output 10 to 240), Canvas Size
100 pixels wider and 60 taller than the picture, anchored top left and not transparent, Margins of 5, 6, 7 and 8 pixels
(transparent, their default: the picture without alpha gains one, its own pixels opaque). numpy foresees the output from the source
PNG by the functions' plain definitions (the levels map each pixel's luminance linearly and scale its colours
alike, the picture in the
canvas's top-left corner on black, the transparent margins around it) and Pillow reads
every sample."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, count, gradient_batch, newest, run_batch,
                                          use_batch_as_png)
from batch_crop_text_gamma_journey import bring_into_view
from journey import Session, full_size, is_checked, main, require_tools, wait_until

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))
CANVAS = (SIZE[0] + 100, SIZE[1] + 60)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Levels", [("Input low:", 20), ("Input high:", 200), ("Output low:", 10),
                                                  ("Output high:", 240)])
            anchors, boxes = count(s, dialog, "Anchor 0", None), count(s, dialog, "transparent", "check box")
            add_with_fields(s, dialog, "Canvas Size", [("Width:", CANVAS[0]), ("Height:", CANVAS[1])])
            corner = newest(s, dialog, "Anchor 0", None, anchors)
            bring_into_view(s, dialog, corner)
            s.press(corner)
            transparent = newest(s, dialog, "transparent", "check box", boxes)
            bring_into_view(s, dialog, transparent)
            if is_checked(transparent):
                s.press(transparent)
            wait_until(lambda: not is_checked(transparent), 10, "the canvas not transparent")
            add_with_fields(s, dialog, "Margins", [("Left:", 5), ("Top:", 6), ("Right:", 7), ("Bottom:", 8)])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        # Levels move the luminance (30 % red, 59 % green, 11 % blue) from 20 ... 200 to
        # 10 ... 240 and scale the three colours by the same factor, which keeps the hue.
        rgb = source.astype(float)
        luminance = rgb @ np.array([0.30, 0.59, 0.11])
        mapped = np.clip((luminance - 20) / (200 - 20), 0, 1) * (240 - 10) + 10
        levelled = np.clip(10 + rgb * ((mapped - 10) / np.maximum(luminance, 1e-9))[..., None], 0, 255)
        (w, h), (cw, ch) = SIZE, CANVAS
        canvas = np.zeros((ch, cw, 3))
        canvas[:h, :w] = levelled                          # the picture at the top-left anchor, black beside
        foreseen = np.zeros((6 + ch + 8, 5 + cw + 7, 3))
        foreseen[6:6 + ch, 5:5 + cw] = canvas
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (5 + cw + 7, 6 + ch + 8) and im.mode == "RGBA", (name, im.size, im.mode)
                samples = np.asarray(im).astype(float)
            inside = np.zeros(samples.shape[:2], bool)
            inside[6:6 + ch, 5:5 + cw] = True
            alpha = samples[..., 3]
            assert (alpha[inside] == 255).all() and (alpha[~inside] == 0).all(), \
                "%s: the picture is not opaque within transparent margins (alpha %s inside, %s in the margins)" % (
                    name, sorted(set(alpha[inside].astype(int)))[:4], sorted(set(alpha[~inside].astype(int)))[:4])
            diff = np.where(inside, np.abs(samples[..., :3] - foreseen).max(axis=2), 0)
            assert diff.max() <= 2.5, "%s: %d samples differ by up to %.0f, the first at %s" % (
                name, int((diff > 2.5).sum()), diff.max(), np.argwhere(diff > 2.5)[0])
        print("%d outputs of %dx%d: levels, the canvas at the top left, the margins around" % (COUNT, 5 + cw + 7, 6 + ch + 8))


if __name__ == "__main__":
    main(journey)
