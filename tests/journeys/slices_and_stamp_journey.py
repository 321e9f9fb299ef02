"""Slices and the date stamp through the image window's menus: Image > Slices > Cover
with Slices… (its default 50-pixel slices) covers the picture; Copy Slices as HTML puts an
image map on the desktop's clipboard that xmllint reads as HTML, with one area per slice;
Save Slices… writes a slice file whose records this journey reads itself. On a photo with
a capture date, Image > Stamp Capture Date and Time draws the date into the picture's
bottom-left corner: the screen changes there and nowhere else."""

import os
import re
import struct
import subprocess

from journey import Session, full_size, main, require_tools, wait_steady, wait_until

SIDE = 50  # the registered slice size


def picture_box(s, win, colour):
    """The bounding box (x0, y0, x1, y1) of the picture's colour in a screenshot of the
    window, or None while it does not show."""
    from PIL import Image
    import numpy as np
    a = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)
    ys, xs = np.nonzero(abs(a - np.array(colour)).sum(-1) <= 6)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def slice_records(path):
    """The (top, left, bottom, right) of every record of a revision 2 slice file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:12] == b"SLICES REV.2", "no slice file: %r" % data[:12]
    (count,) = struct.unpack("<i", data[12:16])
    assert len(data) == 16 + 520 * count, "%d bytes for %d slices" % (len(data), count)
    return [struct.unpack("<hhhh", data[16 + 520 * i:24 + 520 * i]) for i in range(count)]


def expected_slices(width, height):
    """The cover's slices as QuickDraw rectangles (top, left, bottom, right; rows from the
    top): row by row from the picture's bottom-left corner, the last column and the top
    row cut to the picture."""
    rects = []
    for y in range(0, height, SIDE):
        bottom = height - y
        top = max(0, bottom - SIDE)
        for left in range(0, width, SIDE):
            rects.append((top, left, bottom, min(left + SIDE, width)))
    return rects


def slices(s, width, height):
    from PIL import Image
    colour = (40, 160, 90)
    path = os.path.join(s.work, "web.png")
    Image.new("RGB", (width, height), colour).save(path)
    s.launch(path)
    win = s.wait_window(r"^web\.png")
    wait_steady(lambda: picture_box(s, win, colour), 60, "the picture on the screen")

    s.menu(win, "Image", "Slices", "Cover with Slices…")
    dialog = s.wait_window("^Cover with Slices$")
    s.key(dialog, "Return")
    wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the slices")
    wanted = expected_slices(width, height)

    s.menu(win, "Image", "Slices", "Copy Slices as HTML")
    def copied():
        text = s.run(["xclip", "-o", "-selection", "clipboard"], check=False)
        return text if "</MAP>" in text else None
    html = wait_until(copied, 30, "the image map on the clipboard")
    page = os.path.join(s.dir, "map.html")
    with open(page, "w") as f:
        f.write(html)
    checked = subprocess.run(["xmllint", "--html", "--noout", page], capture_output=True, text=True)
    assert checked.returncode == 0 and not checked.stderr.strip(), "xmllint: %s" % checked.stderr
    areas = re.findall(r'<AREA SHAPE=RECT COORDS="(-?\d+),(-?\d+),(-?\d+),(-?\d+)"', html)
    assert [(int(t), int(l), int(b), int(r)) for l, t, r, b in areas] == wanted, "the map's areas: %s" % areas

    s.menu(win, "Image", "Slices", "Save Slices…")
    panel = s.wait_window("^Save Slices$")
    target = os.path.join(s.work, "web.slices")
    s.key(panel, "ctrl+a")
    s.type(panel, target)
    s.key(panel, "Return")
    wait_until(lambda: os.path.exists(target) and not s.windows("^Save Slices$"), 30, "the slice file")
    assert slice_records(target) == wanted, "the file's slices: %s" % slice_records(target)


def stamp(s, width, height):
    from PIL import Image
    import numpy as np
    path = os.path.join(s.work, "photo.jpg")
    paper = (200, 225, 245)
    Image.new("RGB", (width, height), paper).save(path, quality=100)
    s.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2021:03:04 05:06:07", path])
    s.launch(path)
    win = s.wait_window(r"^photo\.jpg")
    box = wait_steady(lambda: picture_box(s, win, paper), 60, "the photo on the screen")
    x0, y0, x1, y1 = box
    assert x1 - x0 >= width - 2, "the photo is not shown at 100 %%: %s" % (box,)
    before = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "before.png"), win)).convert("L")).astype(int)

    s.menu(win, "Image", "Stamp Capture Date and Time")
    wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the stamp")

    def changed():
        after = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "after.png"), win)).convert("L")).astype(int)
        ys, xs = np.nonzero(abs(after[y0:y1, x0:x1] - before[y0:y1, x0:x1]) > 40)
        return (xs.min(), ys.min(), xs.max(), ys.max()) if len(xs) > 20 else None

    cx0, cy0, cx1, cy1 = wait_until(changed, 30, "the stamp on the screen")
    # Rows from the top of the picture: 20 pixels in from the left and bottom edges,
    # within the bottom-left quarter.
    assert cx0 >= 18 and cx1 < width // 2, "the stamp's columns %d-%d" % (cx0, cx1)
    assert cy0 > height // 2 and cy1 <= height - 18, "the stamp's rows %d-%d" % (cy0, cy1)


def journey():
    require_tools("xclip", "xmllint", "exiftool")
    width, height = (400, 300) if full_size() else (120, 90)
    with Session(accessibility=True) as s:
        slices(s, width, height)
        stamp(s, max(width, 240), max(height, 180))


if __name__ == "__main__":
    main(journey)
