"""Opening a JPEG named at launch: the window shows the file's picture, its four coloured
quarters where they belong, turned upright as its EXIF orientation asks (the file's rows
are stored lying on their side). A second file named on the same launch opens in a window
of its own with its own picture."""

import os

from journey import Session, full_size, main, wait_until

TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT = (220, 30, 30), (30, 200, 40), (30, 50, 220), (230, 210, 20)


def quarters(width, height, colours):
    from PIL import Image
    im = Image.new("RGB", (width, height))
    for i, colour in enumerate(colours):
        x, y = (i % 2) * width // 2, (i // 2) * height // 2
        im.paste(colour, (x, y, x + width // 2, y + height // 2))
    return im


def colour_near(im, x, y, colour, tolerance=28):
    pixel = im.getpixel((x, y))
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def shows_quarters(s, win, colours):
    """Whether the window shows a picture whose quarters have the colours, in order."""
    import numpy
    from PIL import Image
    x, y, w, h = s.geometry(win)
    im = Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB").crop((x, y, x + w, y + h))
    a = numpy.asarray(im).astype(int)
    # The picture's extent: where the first quarter's and the last quarter's colours are.
    boxes = []
    for colour in (colours[0], colours[3]):
        hit = abs(a - numpy.array(colour)).max(axis=2) <= 28
        if hit.sum() < 100:
            return False
        ys, xs = numpy.nonzero(hit)
        boxes.append((int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1))
    left, top, right, bottom = boxes[0][0], boxes[0][1], boxes[1][2], boxes[1][3]
    if right - left < 40 or bottom - top < 40:
        return False
    qx, qy = (right - left) // 4, (bottom - top) // 4
    points = [(left + qx, top + qy), (right - qx, top + qy), (left + qx, bottom - qy), (right - qx, bottom - qy)]
    return all(colour_near(im, px, py, colour) for (px, py), colour in zip(points, colours))


def journey():
    from PIL import Image
    # Camera size in the optimised build: a decode long enough to run beside the start.
    width, height = (6000, 4000) if full_size() else (600, 400)
    with Session() as s:
        upright = quarters(width, height, (TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT))
        # Orientation 6: the stored rows are the upright picture turned a quarter to the
        # left; a viewer turns them a quarter to the right.
        stored = upright.transpose(Image.Transpose.ROTATE_90)
        exif = Image.Exif()
        exif[0x0112] = 6
        photo = os.path.join(s.work, "photo.jpg")
        stored.save(photo, quality=92, exif=exif.tobytes())
        other = os.path.join(s.work, "other.jpg")
        quarters(320, 240, (BOTTOM_RIGHT, BOTTOM_LEFT, TOP_RIGHT, TOP_LEFT)).save(other, quality=92)

        s.launch(photo, other)
        win = s.wait_window(r"photo\.jpg")
        second = s.wait_window(r"other\.jpg")
        # Each window is in front while it is looked at: the second opens over the first, and
        # may take the front back after the first was made active (under the sanitizers its
        # window came forward again once its decode had ended), so each look brings it back.
        def shows_in_front(window, colours):
            if s.active_window() != window:
                s.activate(window)
            return shows_quarters(s, window, colours)

        wait_until(lambda: shows_in_front(win, (TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT)), 60,
                   "the launch's JPEG upright in its window")
        wait_until(lambda: shows_in_front(second, (BOTTOM_RIGHT, BOTTOM_LEFT, TOP_RIGHT, TOP_LEFT)), 60,
                   "the second JPEG in a window of its own")


if __name__ == "__main__":
    main(journey)
