"""Adjust > Unskew shows the unskew mode's title bar with its four points on the middle
third of the picture; the arrow keys move the point nearest the pointer, and Return
applies after the size dialog, whose width and height show the marked area's own size:
the picture becomes the outlined quadrilateral straightened into a rectangle, the
same as ImageMagick's perspective distortion with the same four points (within 2 levels,
the outermost pixels left out), and the title bar goes. Undo (Control-Z) brings the
picture back. The points go to the image's corners with Alt-Backspace and to the middle
third again with Backspace; Escape leaves the mode with the picture as it was and the
window unedited."""

import math
import os

from journey import Session, full_size, labelled, main, require_tools, save_as, text, wait_until

BLUE = 77


def gradient(size):
    from PIL import Image
    w, h = size
    im = Image.new("RGB", size)
    im.putdata([(40 + 170 * x // w, 40 + 170 * y // h, BLUE) for y in range(h) for x in range(w)])
    return im


def picture_box(s, win):
    """The picture's place on the screen: the pixels of its own blue."""
    from PIL import Image
    shot = Image.open(s.screenshot(os.path.join(s.dir, "screen.png"), win)).convert("RGB")
    w, h = shot.size
    px = shot.load()
    xs, ys = [], []
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            r, g, b = px[x, y]
            if b == BLUE and r >= 40 and g >= 40 and not (r == g == b):
                xs.append(x)
                ys.append(y)
    assert xs, "the picture is not on the screen"
    gx, gy, _, _ = s.geometry(win)
    return gx + min(xs), gy + min(ys), max(xs) - min(xs) + 2, max(ys) - min(ys) + 2


def title_bar(s, win):
    return s.control(win, name="^Reset$", role="push button")


def journey():
    require_tools("convert")
    from PIL import Image, ImageChops
    with Session(accessibility=True) as s:
        size = (600, 450) if full_size() else (300, 225)
        w, h = size
        source = os.path.join(s.work, "plane.png")
        original = gradient(size)
        original.save(source)
        s.launch(source)
        win = s.wait_window(r"^plane\.png")

        # Escape leaves the mode without a change; the mode itself changes nothing, so
        # the window is not marked edited while it is open nor after it.
        s.menu(win, "Adjust", "Unskew")
        s.wait_control(win, name="^Apply$", role="push button")
        assert "*" not in s.title(win), "the Unskew mode marked the picture edited: %r" % s.title(win)
        s.key(win, "Escape")
        wait_until(lambda: title_bar(s, win) is None, 30, "Escape to leave the mode")
        assert "*" not in s.title(win), "leaving the Unskew mode left the picture edited: %r" % s.title(win)

        s.menu(win, "Adjust", "Unskew")
        s.wait_control(win, name="^Reset$", role="push button")
        x, y, bw, bh = picture_box(s, win)
        # The pointer over the lower left: the nearest point is the first, (w/3, h/3)
        # counted from the bottom left.
        s.run(["xdotool", "mousemove", "--sync", str(x + bw // 6), str(y + bh * 5 // 6)])
        left, down = (30, 20) if full_size() else (15, 10)
        s.key(win, *(["Left"] * left + ["Down"] * down))
        third_w, third_h = w // 3, h // 3
        # The points from the bottom left, as the mode keeps them.
        points = [(third_w - left, third_h - down), (2 * third_w, third_h), (2 * third_w, 2 * third_h),
                  (third_w, 2 * third_h)]
        # The result's size: the longer of the opposite sides.
        def dist(a, b):
            return math.hypot(a[0] - b[0], a[1] - b[1])
        W = round(max(dist(points[0], points[1]), dist(points[2], points[3])))
        H = round(max(dist(points[1], points[2]), dist(points[0], points[3])))

        s.key(win, "Return")
        # The result's size is asked first; its fields show the marked area's own size,
        # which OK keeps.
        dialog = s.wait_front_window("^Unskew$")
        for label, value in (("Width (pixels):", W), ("Height (pixels):", H)):
            field = labelled(s, dialog, label, "text")
            wait_until(lambda: text(field) == str(value), 30,
                       "the dialog's %s %d (shown: %r)" % (label, value, text(field)))
        s.key(dialog, "Return")
        wait_until(lambda: title_bar(s, win) is None, 90, "the unskew to end the mode")
        # The applied unskew is the picture's one change.
        wait_until(lambda: "*" in s.title(win), 30, "the applied unskew's edited mark")
        result_path = save_as(s, win, "unskewed.png")
        with Image.open(result_path) as im:
            result = im.convert("RGB")
        assert result.size == (W, H), "unskewed to %r, not %r" % (result.size, (W, H))

        # ImageMagick: the first point to the result's bottom left, the second to its
        # bottom right, then the top right and the top left (rows from the top).
        def top_down(p):
            return p[0], h - p[1]
        targets = [(0, H), (W, H), (W, 0), (0, 0)]
        pairs = " ".join("%g,%g %g,%g" % (*top_down(p), *t) for p, t in zip(points, targets))
        expected_path = os.path.join(s.work, "expected.png")
        s.run(["convert", source, "-virtual-pixel", "black", "-distort", "Perspective", pairs,
               "-crop", "%dx%d+0+0" % (W, H), "+repage", expected_path])
        with Image.open(expected_path) as im:
            expected = im.convert("RGB")
        inner = (3, 3, W - 3, H - 3)
        diff = ImageChops.difference(result.crop(inner), expected.crop(inner))
        worst = max(hi for _, hi in diff.getextrema())
        print("unskewed to %d x %d; largest difference from ImageMagick %d" % (W, H, worst))
        assert worst <= 2, "the unskew differs from ImageMagick's by %d levels" % worst

        s.key(win, "ctrl+z")
        undone = save_as(s, win, "undone.png")
        with Image.open(undone) as im:
            assert im.size == size and ImageChops.difference(im.convert("RGB"), original).getbbox() is None, \
                "undo did not bring the picture back"

        # Alt-Backspace and Backspace move the points; Escape leaves the picture alone.
        s.menu(win, "Adjust", "Unskew")
        s.wait_control(win, name="^Reset$", role="push button")
        s.key(win, "alt+BackSpace")
        s.key(win, "BackSpace")
        s.key(win, "Escape")
        wait_until(lambda: title_bar(s, win) is None, 30, "Escape to leave the mode")
        kept = save_as(s, win, "kept.png")
        with Image.open(kept) as im:
            assert im.size == size and ImageChops.difference(im.convert("RGB"), original).getbbox() is None


if __name__ == "__main__":
    main(journey)
