"""One batch of colour and alpha functions, each set to values other than its defaults in
the real add-function dialog (the colours typed into the colour dialog): Find and Replace
Color finding (250, 20, 250) (default black) with tolerance 6 (default 0) and replacing it
by (30, 90, 200) (default white), Transparent Color on (default off) for (5, 250, 5),
Create Alpha Channel from Transparency, Non-Premultiplied to Premultiplied. The sources are
gradients holding a block whose pixels stray from the colour to find by up to 3 levels and
a block of exactly the transparent colour. Pillow reads the outputs and numpy foresees
every sample by the plain definitions: the first block all (30, 90, 200) (each of its
pixels within the tolerance, the summed differences at most 3 x 6), the transparent
colour's block alpha 0 and, premultiplied, black, and everything else as it was, opaque."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_fields, choose_colour, count,
                                          gradient_batch, make_gradient_pictures, newest, run_batch, use_batch_as_png)
from batch_trim_turn_grey_journey import set_box
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
FIND, REPLACE, TRANSPARENT = (250, 20, 250), (30, 90, 200), (5, 250, 5)
FOUND = (slice(60, 200), slice(80, 300))
CLEAR = (slice(260, 420), slice(360, 600))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        source = make_gradient_pictures(os.path.join(s.home, "plain"), 1, SIZE)
        noise = np.random.default_rng(6).integers(-3, 4, size=source[FOUND].shape)
        source[FOUND] = np.clip(np.array(FIND) + noise, 0, 255)
        source[CLEAR] = TRANSPARENT
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Find and Replace Color", [("Tolerance:", 6)])
            choose_colour(s, dialog, s.wait_control(dialog, name="Find:", role="push button", timeout=20), FIND)
            choose_colour(s, dialog, s.wait_control(dialog, name="Replace with:", role="push button"), REPLACE)
            wells = count(s, dialog, "Color:", "push button")
            add_function(s, dialog, "Transparent Color")
            set_box(s, dialog, s.wait_control(dialog, name="transparent color", role="check box", timeout=20), True)
            choose_colour(s, dialog, newest(s, dialog, "Color:", "push button", wells), TRANSPARENT)
            add_function(s, dialog, "Create Alpha Channel from Transparency")
            add_function(s, dialog, "Non-Premultiplied to Premultiplied")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = np.dstack([source, np.full(source.shape[:2], 255)]).astype(int)
        foreseen[FOUND][..., :3] = REPLACE
        foreseen[CLEAR] = 0
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.mode == "RGBA" and im.size == SIZE, (name, im.mode, im.size)
                pixels = np.asarray(im).astype(int)
            off = np.abs(pixels - foreseen).max(axis=2)
            assert off.max() <= 1, "%s: %d pixels stray (by up to %d), the first at %s: %s, foreseen %s" % (
                name, int((off > 1).sum()), off.max(), np.argwhere(off > 1)[0],
                pixels[tuple(np.argwhere(off > 1)[0])], foreseen[tuple(np.argwhere(off > 1)[0])])
        print("%d outputs: the found block replaced, the transparent block clear and black, the rest opaque" %
              len(names))


if __name__ == "__main__":
    main(journey)
