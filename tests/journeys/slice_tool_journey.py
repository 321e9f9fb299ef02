"""The slice tool cuts the picture into slices: picked in the toolbox (Window > Toolbox),
three slices drawn by dragging, the second drawn into the first stops one pixel before
it; a click selects the first, the arrow keys move it onto the third, which pushes it
back; the save writes the slices beside the picture (its resource fork, in the "._"
companion file), which this journey reads itself: the slices' rectangles, their order
(the moved slice last) and no two of them meeting. Undo then takes back the last slice
drawn."""

import os
import struct

from journey import Session, extents, main, wait_saved, wait_steady, wait_until

GREEN = (40, 160, 90)


def picture_box(s, win, colour):
    """The bounding box (x0, y0, x1, y1) of the picture's colour in a screenshot of the
    window, or None while it does not show."""
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a - np.array(colour)).sum(-1) <= 6)
    ys, xs = np.nonzero(mask)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def slice_rects(companion):
    """The 'RECT' resources of the AppleDouble companion's resource fork, by ID, each as
    (left, top, right, bottom) in pixels from the top left."""
    with open(companion, "rb") as f:
        ad = f.read()
    magic, _version = struct.unpack(">II", ad[:8])
    assert magic == 0x00051607, "the companion is no AppleDouble file: %08x" % magic
    (count,) = struct.unpack(">H", ad[24:26])
    fork = None
    for i in range(count):
        entry, offset, length = struct.unpack(">III", ad[26 + 12 * i:38 + 12 * i])
        if entry == 2:
            fork = ad[offset:offset + length]
    assert fork, "the companion holds no resource fork"
    data_at, map_at, _, _ = struct.unpack(">IIII", fork[:16])
    types_at, _ = struct.unpack(">HH", fork[map_at + 24:map_at + 28])
    types = map_at + types_at
    (type_count,) = struct.unpack(">H", fork[types:types + 2])
    rects = {}
    for t in range(type_count + 1):
        kind, n, refs_at = struct.unpack(">4sHH", fork[types + 2 + 8 * t:types + 10 + 8 * t])
        if kind != b"RECT":
            continue
        for r in range(n + 1):
            ref = types + refs_at + 12 * r
            rid, _, attrs_and_offset = struct.unpack(">hhI", fork[ref:ref + 8])
            at = data_at + (attrs_and_offset & 0xFFFFFF)
            (size,) = struct.unpack(">I", fork[at:at + 4])
            top, left, bottom, right = struct.unpack(">hhhh", fork[at + 4:at + 4 + min(size, 8)])
            rects[rid] = (left, top, right, bottom)
    return [rects[k] for k in sorted(rects)]


def mtime(path):
    """The file's modification time, or None while it is not there."""
    try:
        return os.stat(path).st_mtime_ns
    except FileNotFoundError:
        return None


def meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def near(found, wanted, slack=1):
    return all(abs(f - w) <= slack for f, w in zip(found, wanted))


def journey():
    from PIL import Image
    width, height = 240, 180
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "slices.png")
        Image.new("RGB", (width, height), GREEN).save(path)
        s.launch(path)
        win = s.wait_window(r"slices\.png")
        box = wait_steady(lambda: picture_box(s, win, GREEN), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 2, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.press(s.wait_control("^Toolbox$", name="Slice", role="push button"))

        # The picture's top left on the screen, from the view's place on the accessibility
        # bus and the picture's scale (100 %): a picture smaller than the view by 2 or more
        # points is centred in it.
        vx, vy, vw, vh = extents(s.wait_control(win, name="Picture", role="filler"))
        x0 = vx + ((vw - width) // 2 if vw - width >= 2 else 0)
        y0 = vy + ((vh - height) // 2 if vh - height >= 2 else 0)
        wx, wy, _, _ = s.geometry(win)
        assert abs(x0 - (wx + box[0])) <= 1 and abs(y0 - (wy + box[1])) <= 1, \
            "the picture is drawn at %s, not where its view places it (%d, %d)" % ((wx + box[0], wy + box[1]), x0, y0)

        def drag(start, end, steps=8):
            sx, sy = x0 + start[0], y0 + start[1]
            ex, ey = x0 + end[0], y0 + end[1]
            s.run(["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"])
            for step in range(1, steps + 1):
                s.run(["xdotool", "mousemove", "--sync", str(sx + (ex - sx) * step // steps),
                       str(sy + (ey - sy) * step // steps)])
            s.run(["xdotool", "mouseup", "1"])

        drag((20, 20), (80, 70))     # A
        drag((140, 20), (60, 70))    # B, drawn leftwards into A
        drag((20, 110), (80, 160))   # C, below A
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the slices")

        # A click inside A, away from its rim, selects it; Down then moves it by one
        # pixel a press, towards C, and C pushes it back.
        s.click(x0 + 50, y0 + 45, keys_follow=True)
        s.activate(win)
        s.run(["xdotool", "key", "--clearmodifiers", "--delay", "15", *(["Down"] * 45)])

        companion = os.path.join(s.work, "._slices.png")
        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(toolbox,), also=lambda: os.path.exists(companion))
        wait_until(lambda: "*" not in s.title(win), 30, "the edited mark to go after the save")

        rects = slice_rects(companion)
        assert len(rects) == 3, "three slices drawn, %d saved: %s" % (len(rects), rects)
        # The click put A back at the end of the list, after B and C.
        b, c, a = rects
        assert near(c, (20, 110, 80, 160)), "the third slice is not where it was drawn: %s" % (c,)
        # B, drawn leftwards into A, stops one pixel before A's right edge.
        assert near(b[1:], (20, 140, 70)) and b[0] == a[2] + 1, \
            "the second slice does not stop one pixel before the first: %s %s" % (a, b)
        # A kept its columns and size and went down until C stopped it: touching C or,
        # after a push back, one pixel above it.
        assert (a[0], a[2]) == (c[0], c[2]) and a[3] - a[1] == c[3] - c[1], "the moved slice changed: %s" % (a,)
        assert c[1] - a[3] in (0, 1), "the moved slice does not stop at its neighbour: %s above %s" % (a, c)
        for i in range(3):
            for j in range(i + 1, 3):
                assert not meet(rects[i], rects[j]), "slices meet: %s %s" % (rects[i], rects[j])

        # Undo takes back the last slice drawn (C); saved again, A and B remain.
        s.key(win, "ctrl+z")
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the undo")
        before = mtime(companion)
        s.key(win, "ctrl+s")
        # The save puts the picture in place before it writes the companion anew.
        wait_until(lambda: mtime(companion) not in (None, before) and "*" not in s.title(win), 120,
                   "the picture to be saved again")
        assert slice_rects(companion) == [b, a], "undo did not take back the last slice: %s" % (slice_rects(companion),)


if __name__ == "__main__":
    main(journey)
