"""One batch of crop, turn and colour functions, each set to a value other than its
default in the real add-function dialog, over gradient pictures in a frame of nearly black
(4, 4, 4) 10, 20, 30 and 40 pixels wide on the left, top, right and bottom: Trim of black
with tolerance 6 (default 0) on the left and top only (default all four sides), Rotate by
another angle, 30 degrees with error correction, Change Color Mode to grayscale (8 bit)
(default RGB).
Pillow reads each output and numpy foresees it by the functions' plain definitions: the
left and top frame cut off, the right and bottom kept (630 x 440); that picture turned
30 degrees counter-clockwise about its middle on a canvas of its turned bounds, the
corners black; then one grey sample a pixel, the luminance of the turned colours. The
gradient moves by under a level per pixel, so every sample tells where it came from."""

import math
import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_with_fields, add_with_menu, count, gradient_batch, newest,
                                          run_batch, set_field, use_batch_as_png)
from batch_crop_text_gamma_journey import bring_into_view
from journey import Session, full_size, is_checked, main, require_tools, wait_until

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))
FRAME = (10, 20, 30, 40)          # left, top, right, bottom
NEAR_BLACK = 4
ANGLE = 30


def put_in_frame(src):
    for name in sorted(os.listdir(src)):
        path = os.path.join(src, name)
        with Image.open(path) as im:
            rgb = np.asarray(im.convert("RGB"))
        left, top, right, bottom = FRAME
        framed = np.pad(rgb, ((top, bottom), (left, right), (0, 0)), constant_values=NEAR_BLACK)
        Image.fromarray(framed, "RGB").save(path)


def set_box(s, dialog, box, checked):
    bring_into_view(s, dialog, box)
    if is_checked(box) != checked:
        s.press(box)
    wait_until(lambda: is_checked(box) == checked, 10, "%r %s" % (box.get_name(), "on" if checked else "off"))


def turned(picture, degrees, steps=()):
    """The picture turned counter-clockwise about its middle (bilinear), on the canvas of
    its turned bounds, black outside; and a mask of the samples a pixel or more inside
    the picture's turned edges and away from the columns and rows `steps` (x, y) where
    the picture jumps, so that the sampling leaves no doubt."""
    h, w = picture.shape[:2]
    a = math.radians(degrees)
    W = int(round(w * abs(math.cos(a)) + h * abs(math.sin(a))))
    H = int(round(w * abs(math.sin(a)) + h * abs(math.cos(a))))
    Y, X = np.mgrid[0:H, 0:W]
    dx, dy = X + 0.5 - W / 2, Y + 0.5 - H / 2
    u = dx * math.cos(a) - dy * math.sin(a) + w / 2 - 0.5
    v = dx * math.sin(a) + dy * math.cos(a) + h / 2 - 0.5
    inside = (u >= 1) & (u <= w - 2) & (v >= 1) & (v <= h - 2)
    for x, y in steps:
        inside &= (np.abs(u - x + 0.5) > 2) & (np.abs(v - y + 0.5) > 2)
    outside = (u < -1.5) | (u > w + 0.5) | (v < -1.5) | (v > h + 0.5)
    u0, v0 = np.clip(np.floor(u).astype(int), 0, w - 2), np.clip(np.floor(v).astype(int), 0, h - 2)
    fu, fv = np.clip(u - u0, 0, 1)[..., None], np.clip(v - v0, 0, 1)[..., None]
    p = picture.astype(float)
    out = ((p[v0, u0] * (1 - fu) + p[v0, u0 + 1] * fu) * (1 - fv) +
           (p[v0 + 1, u0] * (1 - fu) + p[v0 + 1, u0 + 1] * fu) * fv)
    out[~inside] = 0
    return out, inside, outside


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE, also=put_in_frame)
        with add_dialog(s, browser) as dialog:
            sides = {side: count(s, dialog, side, "check box") for side in ("right", "bottom")}
            add_with_fields(s, dialog, "Trim", [("Tolerance:", 6)])
            for side in ("right", "bottom"):
                set_box(s, dialog, newest(s, dialog, side, "check box", sides[side]), False)
            angles = count(s, dialog, "Angle:", "text")
            boxes = count(s, dialog, "error correction", "check box")
            add_with_menu(s, dialog, "Rotate", "90\u00B0 CW", 3, "other angle")
            set_field(s, dialog, newest(s, dialog, "Angle:", "text", angles), ANGLE)
            set_box(s, dialog, newest(s, dialog, "error correction", "check box", boxes), True)
            add_with_menu(s, dialog, "Change Color Mode", "RGB (32 bit)", -2, "grayscale (8 bit)")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        left, top, right, bottom = FRAME
        trimmed = np.pad(source, ((0, bottom), (0, right), (0, 0)), constant_values=NEAR_BLACK)
        colours, inside, outside = turned(trimmed, ANGLE, [SIZE])   # the frame's edge
        luminance = colours @ np.array([0.299, 0.587, 0.114])
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == (inside.shape[1], inside.shape[0]), (name, im.size, inside.shape)
                assert im.mode == "L", (name, im.mode)
                grey = np.asarray(im).astype(float)
            assert (grey[outside] == 0).all(), "%s: the turned corners are not black" % name
            off = np.abs(grey - luminance)[inside]
            assert off.max() <= 4 and off.mean() <= 1.5, "%s: the grey strays from the luminance by up to %.0f " \
                "(mean %.1f), at %s" % (name, off.max(), off.mean(), np.argwhere(np.abs(grey - luminance) * inside > 17)[:3])
        print("%d outputs of %dx%d: trimmed on two sides, turned %d degrees, grey; the largest difference %.1f" % (
            COUNT, inside.shape[1], inside.shape[0], ANGLE, off.max()))


if __name__ == "__main__":
    main(journey)
