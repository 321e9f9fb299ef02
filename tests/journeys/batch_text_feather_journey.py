"""One batch of a drawing and an edge function, each set to values other than its defaults
in the real add-function dialog: Insert Text of the typed text "ORDALITH" (default none),
60 points (default 18), in the middle (default the top left); Feathering 30 pixels wide
(default 20), into an alpha channel. Pillow reads each output and numpy checks it against
the functions' plain definitions: the opacity rises from the edges inwards over 30
pixels, the step at t pixels from the nearest edge 255 - (30 - t) / 31 x 255, opaque
further in; where it is opaque the picture is the source but for the black text, whose
box lies in the middle, one line of 60 points high (at 72 dpi) and several times as wide."""

import os

import numpy as np
from PIL import Image

from batch_crop_text_gamma_journey import bring_into_view
from batch_geometry_marks_journey import add_dialog, add_with_fields, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, is_checked, main, require_tools, wait_until

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (640, 480))
TEXT, POINTS, FEATHER = "ORDALITH", 60, 30


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Insert Text", [("Text:", TEXT), ("Points:", POINTS)])
            middle = s.wait_control(dialog, name="Alignment centre", timeout=20)
            bring_into_view(s, dialog, middle)
            s.press(middle)
            wait_until(lambda: is_checked(middle), 10, "the text's place in the middle")
            add_with_fields(s, dialog, "Feathering", [("Width:", FEATHER)])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        w, h = SIZE
        y, x = np.mgrid[0:h, 0:w]
        edge = np.minimum(np.minimum(x, w - 1 - x), np.minimum(y, h - 1 - y))   # pixels from the nearest edge
        opacity = np.where(edge < FEATHER, 255 - np.round((FEATHER - edge) / (FEATHER + 1) * 255), 255)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE and im.mode == "RGBA", (name, im.size, im.mode)
                pixels = np.asarray(im).astype(int)
            off = np.abs(pixels[..., 3] - opacity)
            assert off.max() <= 3, "%s: the opacity strays by up to %d, the first at %s (found %d, foreseen %d)" % (
                name, off.max(), np.argwhere(off > 3)[0], pixels[..., 3][off > 3][0], opacity[off > 3][0])
            opaque = edge >= FEATHER
            changed = opaque & (np.abs(pixels[..., :3] - source.astype(int)).max(axis=2) > 40)
            assert changed.any(), "%s: no text" % name
            rows, columns = np.nonzero(changed)
            top, bottom, left, right = rows.min(), rows.max(), columns.min(), columns.max()
            assert 0.5 * POINTS <= bottom - top + 1 <= 1.5 * POINTS, (name, "text height", bottom - top + 1)
            assert 3 * POINTS <= right - left + 1 <= 9 * POINTS, (name, "text width", right - left + 1)
            assert abs((top + bottom) / 2 - h / 2) <= 20 and abs((left + right) / 2 - w / 2) <= 20, (
                name, "the text's box", (left, top, right, bottom))
            dark = (pixels[..., :3].sum(axis=2) < 120) & changed
            assert dark.sum() >= 0.5 * changed.sum(), (name, "the text is not black", dark.sum(), changed.sum())
        print("%d outputs: the text's box %dx%d in the middle, the edges feathered over %d pixels" % (
            COUNT, right - left + 1, bottom - top + 1, FEATHER))


if __name__ == "__main__":
    main(journey)
