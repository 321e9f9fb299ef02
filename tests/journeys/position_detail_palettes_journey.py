"""Window > Position shows the pixel under the pointer with rows counted from the top,
and while a rectangle is drawn its width, height and diagonal; Window > Detail, zoomed
in to its last step, shows each image pixel as a 64-pixel square of that pixel's colour
(read back from a screen grab by Pillow)."""

import os

from journey import Session, extents, main, wait_until

FILL = (40, 90, 160)


def image_box(s, win, work):
    """The picture's place on the screen: the box of the fill colour in a grab."""
    from PIL import Image
    x0, y0, _, _ = s.geometry(win)

    def found():
        grab = Image.open(s.screenshot(os.path.join(work, "window.png"), win)).convert("RGB")
        px = grab.load()
        w, h = grab.size
        xs, ys = [], []
        for y in range(0, h, 2):
            for x in range(0, w, 2):
                p = px[x, y]
                if all(abs(p[i] - FILL[i]) <= 6 for i in range(3)):
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
        # Refine the edges to single pixels.
        while left > 0 and all(abs(px[left - 1, top + 2][i] - FILL[i]) <= 6 for i in range(3)):
            left -= 1
        while top > 0 and all(abs(px[left + 2, top - 1][i] - FILL[i]) <= 6 for i in range(3)):
            top -= 1
        while right + 1 < w and all(abs(px[right + 1, bottom - 2][i] - FILL[i]) <= 6 for i in range(3)):
            right += 1
        while bottom + 1 < h and all(abs(px[right - 2, bottom + 1][i] - FILL[i]) <= 6 for i in range(3)):
            bottom += 1
        return (x0 + left, y0 + top, right - left + 1, bottom - top + 1)
    return wait_until(found, 30, "the picture on the screen")


def field(s, outlet):
    """What the palette's field shows (each field's description names it)."""
    for c in s.controls("^Position$", role="label"):
        try:
            if c.get_description() == outlet:
                return c.get_name()
        except Exception:  # noqa: BLE001 - a label that went away meanwhile
            continue
    return None


def journey():
    from PIL import Image
    width, height = 640, 480
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "position.png")
        im = Image.new("RGB", (width, height), FILL)
        # A checkerboard corner for the detail palette, away from the other checks.
        for y in range(height - 60, height):
            for x in range(width - 60, width):
                im.putpixel((x, y), (250, 250, 40) if (x + y) % 2 else (200, 30, 30))
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"position\.png")
        s.menu(win, "View", "Actual Size")
        s.menu(win, "Window", "Position")
        s.wait_window("^Position$")
        s.activate(win)
        left, top, w, h = image_box(s, win, s.work)
        assert (w, h) == (width, height), "the picture is not shown at actual size: %s" % ((w, h),)

        # Image point (10, 0) is the bottom row: the palette counts it as row 479 from the top.
        s.run(["xdotool", "mousemove", "--sync", str(left + 12), str(top + height - 1)])
        s.run(["xdotool", "mousemove", "--sync", str(left + 10), str(top + height - 1)])
        wait_until(lambda: (field(s, "xField"), field(s, "yField")) == ("10", str(height - 1)), 20,
                   "x 10 and y %d for the bottom row (shown: %s, %s)" % (height - 1, field(s, "xField"),
                                                                          field(s, "yField")))
        s.run(["xdotool", "mousemove", "--sync", str(left + 300), str(top + 5)])
        wait_until(lambda: (field(s, "xField"), field(s, "yField")) == ("300", "5"), 20, "x 300 and y 5")

        # A 300 x 400 rectangle being drawn (from the first pixel to the last one it
        # covers): w 300, h 400, d 500.
        sx, sy = left + 100, top + 40
        s.run(["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"])
        for k in range(1, 11):
            s.run(["xdotool", "mousemove", "--sync", str(sx + 30 * k - 1), str(sy + 40 * k - 1)])
        try:
            wait_until(lambda: (field(s, "wField"), field(s, "hField"), field(s, "dField")) == ("300", "400", "500"),
                       20, "w 300, h 400 and d 500 while drawing (shown: %s, %s, %s)" % (
                           field(s, "wField"), field(s, "hField"), field(s, "dField")))
        finally:
            s.run(["xdotool", "mouseup", "1"])

        # The detail palette at its last zoom step: 64 device pixels per image pixel.
        s.menu(win, "Window", "Detail")
        detail = s.wait_window("^Detail$")
        zoom_in = s.wait_control("^Detail$", name="Zoom In", role="push button")
        for _ in range(5):
            s.press(zoom_in)
        s.activate(win)
        # Over the checkerboard corner.
        s.run(["xdotool", "mousemove", "--sync", str(left + width - 31), str(top + height - 29)])
        s.run(["xdotool", "mousemove", "--sync", str(left + width - 30), str(top + height - 30)])
        view = s.wait_control("^Detail$", name="detailView")
        vx, vy, vw, vh = extents(view)

        def squares():
            grab = Image.open(s.screenshot(os.path.join(s.work, "detail.png"))).convert("RGB")
            px = grab.load()
            # A row a cell above the middle, clear of the marker: its colours change every
            # 64 pixels between the two of the checkerboard.
            y = vy + vh // 2 - 64
            runs, start = [], vx + 17
            for x in range(vx + 18, vx + vw - 17):
                if px[x, y] != px[x - 1, y]:
                    runs.append((start, x - start, px[x - 1, y]))
                    start = x
            inner = runs[1:]
            return len(inner) >= 1 and all(length == 64 for _, length, _ in inner) and \
                {c for _, _, c in runs} <= {(250, 250, 40), (200, 30, 30)} and runs
        found = wait_until(squares, 30, "64-pixel squares of the checkerboard's colours in the detail palette")
        assert found
        assert s.windows("^Detail$") and detail


if __name__ == "__main__":
    main(journey)
