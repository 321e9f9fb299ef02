"""Effects > Velcron with Dialog... on a photo-like JPEG: Cancel after a drag on the tint
control leaves the picture as it was. Then a drag of the top
circle's field point, a click on its arrow and a drag on the tint control, Undo twice and
Redo once, OK: the file saved differs from the
source, and Edit > Undo brings back the source's pixels exactly. Each circle carries its
caption on the screen, centred below it."""

import os

from journey import Session, extents, full_size, is_showing, main, save_as, wait_until


def difference(a, b):
    from PIL import ImageChops, ImageStat
    return sum(ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).mean) / 3


def circle(s, dialog, name):
    """The circular control of that name (its caption label has the same name)."""
    def find():
        for c in s.controls(dialog, name="^%s$" % name):
            if c.get_role_name() != "label" and is_showing(c):
                return c
        return None
    return wait_until(find, 30, "the %s circle" % name)


def check_caption(s, dialog, name):
    """The caption label of the circle shows below it, centred on it."""
    x, y, w, h = extents(circle(s, dialog, name))

    def below():
        for c in s.controls(dialog, name="^%s$" % name, role="label"):
            lx, ly, lw, lh = extents(c)
            if is_showing(c) and lw > 0 and lh > 0 and y + h - 2 <= ly <= y + h + 30 and \
                    abs((lx + lw / 2) - (x + w / 2)) <= 3:
                return True
        return False
    wait_until(below, 20, "the caption %r below its circle" % name)


def drag(s, points):
    x, y = points[0]
    s.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"])
    for x, y in points[1:]:
        s.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
    s.run(["xdotool", "mouseup", "1"])


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        w, h = (6000, 4000) if full_size() else (600, 400)
        yy, xx = np.mgrid[0:h, 0:w]
        px = np.stack([(xx * 255 // w), (yy * 255 // h), ((xx + yy) * 127 // (w + h) + 60)], axis=2).astype(np.uint8)
        px[h // 10:h // 4, w // 10:w // 4] = (200, 40, 30)  # a red patch
        source = os.path.join(s.work, "photo.jpg")
        Image.fromarray(px, "RGB").save(source, quality=95)
        s.launch(source)
        win = s.wait_window(r"^photo\.jpg")
        original = save_as(s, win, "original.png")
        with Image.open(original) as im:
            start = im.convert("RGB")

        # Cancel: nothing happens to the picture.
        s.menu(win, "Effects", "Velcron with Dialog…")
        dialog = s.wait_window("^Velcron$", timeout=120)
        for name in ("Correction", "Brightness and contrast", "Tint"):
            check_caption(s, dialog, name)
        tint = circle(s, dialog, "Tint")
        x, y, tw, th = extents(tint)
        drag(s, [(x + tw // 2, y + th // 2), (x + tw - 14, y + th // 2)])
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window("^Velcron$")
        unchanged = save_as(s, win, "unchanged.png")
        with Image.open(unchanged) as im:
            assert difference(im, start) == 0, "Cancel changed the picture"

        s.menu(win, "Effects", "Velcron with Dialog…")
        dialog = s.wait_window("^Velcron$", timeout=120)
        top = circle(s, dialog, "Correction")
        x, y, cw, ch = extents(top)
        cx, cy = x + cw // 2, y + ch - (ch - 13) // 2
        drag(s, [(cx, cy), (cx - 30, cy - 30), (cx - 60, cy - 50)])    # the field point
        s.click(cx + 138, cy)                                          # the arrow: far right, correction 200
        tint = circle(s, dialog, "Tint")
        x, y, tw, th = extents(tint)
        drag(s, [(x + tw // 2, y + th // 2), (x + tw // 2 - 20, y + th // 2 + 20)])
        undo = s.wait_control(dialog, name="^Undo$", role="push button")
        s.press(undo)
        s.press(undo)
        s.press(s.wait_control(dialog, name="^Redo$", role="push button"))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Velcron$")

        corrected = save_as(s, win, "corrected.jpg")
        with Image.open(corrected) as im:
            assert im.size == (w, h), im.size
            assert difference(im, start) > 2, "OK left the picture as it was"

        s.key(win, "ctrl+z")
        undone = save_as(s, win, "undone.png")
        with Image.open(undone) as im:
            assert difference(im, start) == 0, "undo did not restore the picture"


if __name__ == "__main__":
    main(journey)
