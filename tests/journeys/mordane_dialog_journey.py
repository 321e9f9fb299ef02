"""Effects > Mordane Black and White... on a colour JPEG: a click on the brightness and
contrast control's right rim and on the channel mix's rim, Copy puts the six values on the
clipboard (read back with xclip), OK turns the picture grey, and Edit > Undo brings back
the source's pixels exactly. Cancel before that leaves the picture as it was."""

import os
import re

from journey import Session, extents, full_size, main, require_tools, save_as, wait_until


def difference(a, b):
    from PIL import ImageChops, ImageStat
    return sum(ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).mean) / 3


def journey():
    import numpy as np
    from PIL import Image
    require_tools("xclip")
    with Session(accessibility=True) as s:
        w, h = (3000, 2000) if full_size() else (300, 200)
        yy, xx = np.mgrid[0:h, 0:w]
        px = np.stack([(xx * 255 // w), (yy * 255 // h), np.full_like(xx, 90)], axis=2).astype(np.uint8)
        source = os.path.join(s.work, "colour.jpg")
        Image.fromarray(px, "RGB").save(source, quality=95)
        s.launch(source)
        win = s.wait_window(r"^colour\.jpg")
        with Image.open(save_as(s, win, "original.png")) as im:
            start = im.convert("RGB")

        s.menu(win, "Effects", "Mordane Black and White…")
        dialog = s.wait_window("^Mordane Black and White$", timeout=120)
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window("^Mordane Black and White$")
        with Image.open(save_as(s, win, "unchanged.png")) as im:
            assert difference(im, start) == 0, "Cancel changed the picture"

        s.menu(win, "Effects", "Mordane Black and White…")
        dialog = s.wait_window("^Mordane Black and White$", timeout=120)
        left = s.wait_control(dialog, name="^Brightness and contrast$")
        x, y, cw, ch = extents(left)
        s.click(x + cw // 2 + 54, y + ch // 2)        # right rim: brightness 200, contrast 100
        mix = s.wait_control(dialog, name="^Channel mix$")
        x, y, cw, ch = extents(mix)
        s.click(x + cw // 2 + 141, y + ch - (ch - 13) // 2)  # past the rim at angle 0: factor 1
        s.press(s.wait_control(dialog, name="^Copy$", role="push button"))
        copied = wait_until(lambda: (lambda t: t if re.fullmatch(r"[-0-9.,]+", t or "") else None)(
            s.run(["xclip", "-o", "-selection", "clipboard"], check=False).strip()), 30, "the settings on the clipboard")
        values = [float(v) for v in copied.split(",")]
        assert len(values) == 6, copied
        assert values[0] == 1.0 and values[2] == 50.0 and values[1] == 80.0, copied
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Mordane Black and White$")

        with Image.open(save_as(s, win, "grey.png")) as im:
            grey = np.asarray(im.convert("RGB")).astype(int)
        assert (grey[:, :, 0] == grey[:, :, 1]).all() and (grey[:, :, 1] == grey[:, :, 2]).all(), "not grey"
        assert difference(Image.fromarray(grey.astype(np.uint8)), start) > 2

        s.key(win, "ctrl+z")
        with Image.open(save_as(s, win, "undone.png")) as im:
            assert difference(im, start) == 0, "undo did not restore the picture"


if __name__ == "__main__":
    main(journey)
