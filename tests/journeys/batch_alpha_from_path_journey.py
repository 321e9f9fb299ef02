"""Create Alpha Channel from Path in the real add-function dialog (it has no setting), over
camera-size TIFF gradients that carry a Photoshop path (an image resource of tag 34377):
one closed subpath, a quadrilateral whose corners lie at fixed fractions of the width and
height. Pillow reads the PNG outputs and numpy checks their alpha by the plain definition:
opaque inside the path, transparent outside, the colours the source's. A picture without
the alpha, or a mask of the whole picture, gives other alpha values."""

import os
import struct

import numpy as np
from PIL import Image, TiffImagePlugin

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
# The path's corners as (across, down) fractions, clockwise from the top left.
CORNERS = [(0.25, 0.2), (0.75, 0.2), (0.75, 0.7), (0.25, 0.7)]


def path_resource(corners):
    """A Photoshop image-resource block holding path 2000: the fill-rule and initial-fill
    records, one closed subpath of straight corners (each knot's controls on its anchor),
    points as 8.24 fixed-point fractions, down before across."""
    def record(selector, body=b""):
        return struct.pack(">H", selector) + body.ljust(24, b"\0")

    def point(x, y):
        return struct.pack(">ii", round(y * (1 << 24)), round(x * (1 << 24)))
    data = record(6) + record(8) + record(0, struct.pack(">H", len(corners)))
    for x, y in corners:
        data += record(1, point(x, y) * 3)
    name = b"\x04Path\0"  # a Pascal name padded to an even length
    return b"8BIM" + struct.pack(">H", 2000) + name + struct.pack(">I", len(data)) + data


def inside(size, corners):
    w, h = size
    left, top = corners[0][0] * w, corners[0][1] * h
    right, bottom = corners[2][0] * w, corners[2][1] * h
    y, x = np.mgrid[0:h, 0:w] + 0.5
    return (x > left) & (x < right) & (y > top) & (y < bottom), (left, top, right, bottom)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        yy, xx = np.mgrid[0:h, 0:w]
        rgb = np.dstack([xx * 255 // (w - 1), yy * 255 // (h - 1), np.full((h, w), 160)]).astype(np.uint8)

        def tiffs(folder):
            os.remove(os.path.join(folder, "img_000.png"))  # only the TIFF files with their path
            info = TiffImagePlugin.ImageFileDirectory_v2()
            info[34377] = path_resource(CORNERS)
            info.tagtype[34377] = 1  # BYTE
            Image.fromarray(rgb, "RGB").save(os.path.join(folder, "shape_000.tif"), tiffinfo=info)
            for i in range(1, COUNT):
                with open(os.path.join(folder, "shape_000.tif"), "rb") as f, \
                        open(os.path.join(folder, "shape_%03d.tif" % i), "wb") as g:
                    g.write(f.read())
        src, out, _, browser = gradient_batch(s, 1, SIZE, also=tiffs)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Create Alpha Channel from Path")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        within, (left, top, right, bottom) = inside(SIZE, CORNERS)
        y, x = np.mgrid[0:h, 0:w] + 0.5
        # Pixels on the outline may be partly covered: one pixel either side is left out.
        edge = ((np.abs(x - left) < 1.5) | (np.abs(x - right) < 1.5)) & (y > top - 1.5) & (y < bottom + 1.5)
        edge |= ((np.abs(y - top) < 1.5) | (np.abs(y - bottom) < 1.5)) & (x > left - 1.5) & (x < right + 1.5)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.mode == "RGBA" and im.size == SIZE, (name, im.mode, im.size)
                pixels = np.asarray(im).astype(int)
            alpha = pixels[..., 3]
            wrong = ((alpha != 255) & within | (alpha != 0) & ~within) & ~edge
            assert not wrong.any(), "%s: %d alpha values off the path's mask, the first at %s: %d" % (
                name, int(wrong.sum()), np.argwhere(wrong)[0], alpha[tuple(np.argwhere(wrong)[0])])
            off = np.abs(pixels[..., :3][within & ~edge] - rgb[within & ~edge].astype(int)).max()
            assert off <= 1, "%s: the colours inside the path stray by up to %d" % (name, off)
        print("%d outputs, opaque inside the path (%d pixels), transparent outside" % (
            len(names), int((within & ~edge).sum())))


if __name__ == "__main__":
    main(journey)
