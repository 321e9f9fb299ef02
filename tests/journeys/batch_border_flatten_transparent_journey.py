"""One batch of a border, two alpha functions and a transparent colour, each set to values
other than its defaults in the real add-function dialog (the colours typed into the colour
dialog): Border Color of the frame's colour (48, 160, 96) (default black) with tolerance 8
(default 0), Set Alpha Channel 100, Flatten Alpha Channel onto (200, 40, 220) (default
white), Transparent Color on (default off) with the colour (10, 20, 30) (default white).
The sources are gradients in a frame 10, 20, 30 and 40 pixels wide (left, top, right,
bottom) whose pixels stray from the frame's colour by up to 5 levels, so only a tolerance
finds the whole frame. Pillow reads the outputs and numpy foresees every sample: the
border found is added again on each side in the chosen colour (the frame twice as wide);
alpha 100 laid over the background, source x 100 / 255 + background x 155 / 255, with no
alpha channel left; and the PNG's transparent colour is (10, 20, 30)."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_fields, choose_colour, count,
                                          gradient_batch, make_gradient_pictures, newest, run_batch, use_batch_as_png)
from batch_trim_turn_grey_journey import set_box
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
INNER = (3000, 2000) if full_size() else (600, 400)
FRAME = (10, 20, 30, 40)                 # left, top, right, bottom
FRAME_COLOUR, BACKGROUND, TRANSPARENT = (48, 160, 96), (200, 40, 220), (10, 20, 30)
ALPHA = 100


def framed(inner, frame=FRAME, colour=FRAME_COLOUR, stray=5, seed=8):
    """The RGB picture `inner` in a frame (left, top, right, bottom) of the colour whose
    pixels stray from it by up to `stray` levels."""
    left, top, right, bottom = frame
    h, w = inner.shape[0] + top + bottom, inner.shape[1] + left + right
    rng = np.random.default_rng(seed)
    picture = np.clip(np.array(colour) + rng.integers(-stray, stray + 1, size=(h, w, 3)), 0, 255).astype(np.uint8)
    picture[top:top + inner.shape[0], left:left + inner.shape[1]] = inner
    return picture


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        source = framed(make_gradient_pictures(os.path.join(s.home, "inner"), 1, INNER))
        src, out, _, browser = gradient_batch(s, COUNT, source.shape[1::-1], picture=source)
        with add_dialog(s, browser) as dialog:
            wells = count(s, dialog, "Color:", "push button")
            add_with_fields(s, dialog, "Border Color", [("Tolerance:", 8)])
            choose_colour(s, dialog, newest(s, dialog, "Color:", "push button", wells), FRAME_COLOUR)
            add_with_fields(s, dialog, "Set Alpha Channel", [("Alpha:", ALPHA)])
            add_function(s, dialog, "Flatten Alpha Channel")
            choose_colour(s, dialog, s.wait_control(dialog, name="Background:", role="push button", timeout=20),
                          BACKGROUND)
            add_function(s, dialog, "Transparent Color")
            set_box(s, dialog, s.wait_control(dialog, name="transparent color", role="check box", timeout=20), True)
            choose_colour(s, dialog, newest(s, dialog, "Color:", "push button", wells + 1), TRANSPARENT)

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        left, top, right, bottom = FRAME
        bordered = np.pad(source.astype(float), ((top, bottom), (left, right), (0, 0)))
        bordered[:top], bordered[-bottom:], bordered[:, :left], bordered[:, -right:] = [FRAME_COLOUR] * 4
        foreseen = bordered * ALPHA / 255 + np.array(BACKGROUND) * (255 - ALPHA) / 255
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.mode == "RGB" and im.size == foreseen.shape[1::-1], (name, im.mode, im.size)
                assert im.info.get("transparency") == TRANSPARENT, (name, im.info.get("transparency"))
                pixels = np.asarray(im).astype(float)
            off = np.abs(pixels - foreseen).max(axis=2)
            assert off.max() <= 1.5, "%s: %d samples stray (by up to %.1f), the first at %s" % (
                name, int((off > 1.5).sum()), off.max(), np.argwhere(off > 1.5)[0])
        print("%d outputs of %dx%d: the border doubled, flattened onto the background, transparent colour %s" % (
            len(names), pixels.shape[1], pixels.shape[0], TRANSPARENT))


if __name__ == "__main__":
    main(journey)
