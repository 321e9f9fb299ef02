"""Printed pages read back for the print journeys: a PDF page rendered by pdftoppm, the
boxes the pictures cover on it, and the checks that a box shows a given picture whole."""

import os
import subprocess


def render_page(pdf, page, folder, dpi=50):
    """Page `page` (from 1) of the PDF rendered by pdftoppm, as a Pillow RGB image."""
    from PIL import Image
    stem = os.path.join(folder, "%s-page%d" % (os.path.splitext(os.path.basename(pdf))[0], page))
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile", "-png", pdf, stem],
                   check=True)
    with Image.open(stem + ".png") as im:
        return im.convert("RGB")


def picture_boxes(page):
    """The boxes (x0, y0, x1, y1) of a rendered page's picture pixels, those of a strong
    colour (text and rules are grey): runs of columns holding such pixels, crossed with
    the runs of rows within them; a box is kept when such pixels fill it."""
    import numpy
    a = numpy.asarray(page).astype(numpy.int16)
    mask = (a.max(axis=2) - a.min(axis=2)) > 60

    def runs(flags):
        out, start = [], None
        for i, f in enumerate(list(flags) + [False]):
            if f and start is None:
                start = i
            elif not f and start is not None:
                out.append((start, i))
                start = None
        return out

    boxes = []
    for x0, x1 in runs(mask.any(axis=0)):
        for y0, y1 in runs(mask[:, x0:x1].any(axis=1)):
            if mask[y0:y1, x0:x1].mean() > 0.9:
                boxes.append((x0, y0, x1, y1))
    return boxes


def check_box(page, box, picture, what, tolerance=12):
    """The box lies inside the paper's edge, has the picture's proportions and shows the
    picture: its pixels against the picture scaled to the box differ by at most
    `tolerance` on average (the box's outer pixel ring, shared with the paper, left out)."""
    from PIL import Image, ImageChops, ImageStat
    x0, y0, x1, y1 = box
    w, h = page.size
    assert x0 > 2 and y0 > 2 and x1 < w - 2 and y1 < h - 2, "%s: picture box %s at the paper's edge" % (what, box)
    ratio = picture.size[0] / picture.size[1]
    assert abs((x1 - x0) / (y1 - y0) - ratio) < 0.06 * ratio, "%s: box %s is not the picture's shape %s" % (
        what, box, picture.size)
    shown = page.crop((x0 + 1, y0 + 1, x1 - 1, y1 - 1))
    expected = picture.convert("RGB").resize((x1 - x0, y1 - y0), Image.BILINEAR).crop((1, 1, x1 - x0 - 1, y1 - y0 - 1))
    difference = sum(ImageStat.Stat(ImageChops.difference(shown, expected)).mean) / 3
    assert difference <= tolerance, "%s: box %s does not show the picture (mean difference %.1f)" % (
        what, box, difference)
