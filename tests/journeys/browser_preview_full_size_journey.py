"""The preview pane's 100 % Strip switch shows, under the picture, the file's own pixels
one to one at the place the selection rectangle marks on the picture: a screen grab of
the strip equals the file's crop exactly, before and after the rectangle is dragged."""

import os

import numpy
from PIL import Image

from browser_preview_picture_journey import browse_and_select_first
from journey import Session, extents, full_size, is_checked, is_showing, main, wait_until

BORDER = (40, 90, 160)


def pattern(size):
    """A flat border around a middle whose pixels name their place: red is x mod 256 and
    green y mod 256, so a grabbed pixel says where in the file it came from."""
    w, h = size
    pixels = numpy.empty((h, w, 3), numpy.uint8)
    pixels[:, :] = BORDER
    ys, xs = numpy.mgrid[0:h, 0:w]
    middle = (xs >= w // 8) & (xs < w - w // 8) & (ys >= h // 8) & (ys < h - h // 8)
    pixels[middle, 0] = (xs[middle] % 256).astype(numpy.uint8)
    pixels[middle, 1] = (ys[middle] % 256).astype(numpy.uint8)
    pixels[middle, 2] = 200
    return pixels


def nearest(residue, approx):
    """The number with that residue mod 256 nearest to approx."""
    base = int(round(approx)) - 128
    return base + (residue - base) % 256


def strip_matches(s, shot_path, strip, label, selection, picture, original):
    """Whether the grabbed strip is the file's crop at the rectangle's place, the label's
    corner left out; the crop's top-left corner in the file when it is."""
    shot = numpy.asarray(Image.open(s.screenshot(shot_path)).convert("RGB")).astype(int)
    x, y, w, h = extents(strip)
    grabbed = shot[y:y + h, x:x + w]
    # Where the rectangle lies on the fitted picture, in file pixels (roughly).
    H, W = original.shape[:2]
    px, py, pw, ph = extents(picture)
    scale = min(pw / W, ph / H)
    left, top = px + (pw - W * scale) / 2, py + (ph - H * scale) / 2
    sx, sy, _, _ = extents(selection)
    r, g, b = grabbed[h - 1, w - 1]
    if b != 200:
        return None
    cx = nearest(r, (sx - left) / scale + w - 1)
    cy = nearest(g, (sy - top) / scale + h - 1)
    x0, y0 = cx - (w - 1), cy - (h - 1)
    if x0 < 0 or y0 < 0 or x0 + w > W or y0 + h > H:
        return None
    expected = original[y0:y0 + h, x0:x0 + w].astype(int)
    same = (grabbed == expected).all(axis=2)
    lx, ly, lw, lh = extents(label)
    same[max(ly - y, 0):ly - y + lh, max(lx - x, 0):lx - x + lw] = True
    return (x0, y0) if same.all() else None


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pictures")
        os.makedirs(folder)
        original = pattern(size)
        Image.fromarray(original).save(os.path.join(folder, "F00.png"), compress_level=1)
        app, browser, shots = browse_and_select_first(s, folder, BORDER)

        picture = s.control("^pictures$", name="Preview Picture")
        if picture is None or not is_showing(picture):
            s.press(s.wait_control("^pictures$", name="Preview", role="check box"))
        picture = s.wait_control("^pictures$", name="Preview Picture")
        switch = s.wait_control("^pictures$", name="^100 % Strip$")
        if not is_checked(switch):
            s.press(switch)
        strip = s.wait_control("^pictures$", name="Full Size Strip")
        label = s.wait_control("^pictures$", name="Full Size Label")
        selection = s.wait_control("^pictures$", name="Full Size Selection")
        shot = os.path.join(shots, "strip.png")

        first = wait_until(lambda: strip_matches(s, shot, strip, label, selection, picture, original), 90,
                           "the file's pixels one to one in the strip")
        # The rectangle starts centred on the picture.
        w, h = extents(strip)[2:]
        assert abs(first[0] + w / 2 - size[0] / 2) <= 2 + size[0] / 100, first
        assert abs(first[1] + h / 2 - size[1] / 2) <= 2 + size[1] / 100, first

        # Drag the rectangle right and up by hand: the strip follows it.
        sx, sy, sw, sh = extents(selection)
        fx, fy = sx + sw // 2, sy + sh // 2
        s.run(["xdotool", "mousemove", "--sync", str(fx), str(fy), "mousedown", "1"])
        for step in range(1, 9):
            s.run(["xdotool", "mousemove", "--sync", str(fx + 20 * step // 8), str(fy - 10 * step // 8)])
        s.run(["xdotool", "mouseup", "1"])
        moved = wait_until(lambda: (lambda m: m if m and m[0] > first[0] and m[1] < first[1] else None)(
            strip_matches(s, shot, strip, label, selection, picture, original)), 60, "the strip at the dragged place")
        assert moved != first

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
