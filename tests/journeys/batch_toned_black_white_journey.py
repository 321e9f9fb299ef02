"""Toned Black and White with its six settings typed in the real add-function dialog
(default all 0, which mixes the grey from the luminance): "1.0,0,0,0,1.0,30", the whole
weight on the channel at angle 0, red, and a tint of full strength at angle 30. The
sources are camera-size pictures of seeded noise whose red, green and blue vary apart.
Pillow reads the outputs and numpy checks them by the plain definition: every pixel's
colour is one tone of a curve indexed by its red sample alone, so all pixels that share a
red level share one colour, the tones rise with the red, and they are tinted (red and blue
apart). A grey mixed from the luminance, or no tint, gives other colours."""

import os

import numpy as np
from PIL import Image

import photos
from batch_geometry_marks_journey import add_dialog, add_with_fields, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
OPTIONS = "1.0,0,0,0,1.0,30"


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        rng = np.random.default_rng(102)
        source = rng.integers(0, 256, size=(h, w, 3))
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Toned Black and White", [("Options:", OPTIONS)])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        groups = photos.LevelGroups(source[..., 0])
        assert len(groups.levels) == 256, "the source lacks a red level"
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                tones, spread = groups.colours(np.asarray(im.convert("RGB")))
            wide = np.argwhere(spread > 1).ravel()
            assert not len(wide), "%s: the pixels of red %d take colours %d apart" % (name, wide[0], spread[wide[0]])
            falls = np.diff(tones.sum(axis=1))
            assert (falls >= -2).all(), "%s: the tones fall at red %s" % (name, np.argwhere(falls < -2).ravel()[:5])
            assert tones[255].sum() - tones[0].sum() > 300, "%s: the tones span %s to %s" % (name, tones[0], tones[255])
            tint = np.abs(tones[64:192, 0] - tones[64:192, 2]).max()
            assert tint >= 6, "%s: the mid tones are untinted (red and blue at most %d apart)" % (name, tint)
        print("%d outputs, one tinted tone per red level (%s at 128, red and blue up to %d apart)" % (
            len(names), tones[128].tolist(), tint))


if __name__ == "__main__":
    main(journey)
