"""Image > New Image from Image > Image Calculator... from the first of two open pictures:
the calculator proposes the window's own picture and the other, "Difference" is chosen in
the operation menu, and OK opens the result as a new picture. Saved, it equals ImageMagick's
difference composite of the two files (plus 0, multiplier 1; the first picture is the
brighter everywhere, so the difference never falls below 0)."""

import os

from journey import Session, main, require_tools, save_as, text, wait_until

TITLE = "^Image Calculator$"


def journey():
    import numpy as np
    from PIL import Image
    require_tools("convert")
    with Session(accessibility=True) as s:
        w, h = 96, 64
        bright = os.path.join(s.work, "bright.png")
        dark = os.path.join(s.work, "dark.png")
        Image.fromarray(np.array([[(128 + x, 200 + y % 56, 255 - x // 2) for x in range(w)] for y in range(h)],
                                 dtype=np.uint8)).save(bright)
        Image.fromarray(np.array([[(x, (x * y) % 120, 40 + y) for x in range(w)] for y in range(h)],
                                 dtype=np.uint8)).save(dark)
        s.launch(bright, dark)
        first = s.wait_window(r"^bright\.png")
        s.wait_window(r"^dark\.png")

        s.menu(first, "Image", "New Image from Image", "Image Calculator…")
        dialog = s.wait_window(TITLE)
        operands = [s.wait_control(dialog, role="combo box", index=i) for i in range(2)]
        wait_until(lambda: text(operands[0]).startswith("bright") and text(operands[1]).startswith("dark"), 30,
                   "bright and dark proposed (%r, %r)" % (text(operands[0]), text(operands[1])))
        operation = s.wait_control(dialog, role="combo box", index=2)
        s.choose_typed(operation, "Difference", "Difference")
        wait_until(lambda: text(operation) == "Difference", 30, "the difference chosen (%r)" % text(operation))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)

        result = s.wait_window(r"^ImageCalculator")
        saved = save_as(s, result, "difference.png")
        expected = os.path.join(s.work, "expected.png")
        s.run(["convert", bright, dark, "-compose", "difference", "-composite", expected])
        with Image.open(saved) as got, Image.open(expected) as want:
            a = np.asarray(got.convert("RGB"), dtype=np.int16)
            b = np.asarray(want.convert("RGB"), dtype=np.int16)
        assert a.shape == b.shape, "the result is %s, not %s" % (a.shape, b.shape)
        worst = int(np.abs(a - b).max())
        assert worst == 0, "the result differs from ImageMagick's by up to %d" % worst


if __name__ == "__main__":
    main(journey)
