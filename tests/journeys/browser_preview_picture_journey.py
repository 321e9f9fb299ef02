"""The browser's preview pane shows the selected photo: a screen grab of the pane's
picture matches Pillow's own downscaling of the file, and stepping to the next photo
with the arrow key ends on that photo's picture, never the one before."""

import os

from PIL import Image, ImageChops, ImageDraw, ImageStat

from journey import Session, extents, full_size, is_showing, main, wait_until


def photo(size, background, mark):
    """A plain background with a light block and a dark bar, so that place and scale show."""
    w, h = size
    picture = Image.new("RGB", size, background)
    draw = ImageDraw.Draw(picture)
    draw.rectangle((w // 10, h // 10, w // 2, h // 2), fill=mark)
    draw.rectangle((w * 6 // 10, h * 6 // 10, w * 9 // 10, h * 7 // 10), fill=(20, 20, 20))
    return picture


def thumbnail_centre(path, window_box, colour):
    x0, y0, w, h = window_box
    view = Image.open(path).convert("RGB").crop((x0, y0, x0 + w, y0 + h))
    px = view.load()
    hits = [(x, y) for y in range(0, view.size[1], 2) for x in range(0, view.size[0] // 2, 2)
            if all(abs(px[x, y][k] - colour[k]) <= 12 for k in range(3))]
    if len(hits) < 100:
        return None
    return x0 + sum(p[0] for p in hits) // len(hits), y0 + sum(p[1] for p in hits) // len(hits)


def picture_error(shot, box, original):
    """The mean difference between the picture drawn in the box (fitted and centred, never
    enlarged) and Pillow's thumbnail of the file at that size."""
    x, y, w, h = box
    expected = original.copy()
    expected.thumbnail((w, h), Image.LANCZOS)
    ew, eh = expected.size
    left, top = x + (w - ew + 1) // 2, y + (h - eh + 1) // 2
    grabbed = Image.open(shot).convert("RGB").crop((left, top, left + ew, top + eh))
    return sum(ImageStat.Stat(ImageChops.difference(grabbed, expected)).mean) / 3


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    colours = [(40, 90, 160), (170, 60, 40)]
    marks = [(240, 220, 120), (120, 230, 200)]
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pictures")
        os.makedirs(folder)
        originals = []
        for i, colour in enumerate(colours):
            picture = photo(size, colour, marks[i])
            picture.save(os.path.join(folder, "P%02d.jpg" % i), quality=95)
            originals.append(Image.open(os.path.join(folder, "P%02d.jpg" % i)).convert("RGB"))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^pictures$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        first = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "screen.png")), box, colours[0]),
                           60, "the first thumbnail")
        s.click(*first)

        pane = s.control("^pictures$", name="Preview Picture")
        if pane is None or not is_showing(pane):
            s.press(s.wait_control("^pictures$", name="Preview", role="push button"))
        view = s.wait_control("^pictures$", name="Preview Picture")
        wait_until(lambda: is_showing(view), 30, "the preview picture")

        def shows(index):
            shot = s.screenshot(os.path.join(shots, "pane.png"))
            return picture_error(shot, extents(view), originals[index]) <= 3

        wait_until(lambda: shows(0), 60, "the first photo in the pane")
        s.key(browser, "Right")
        wait_until(lambda: shows(1), 60, "the second photo in the pane")
        assert not shows(0), "the pane still shows the first photo"

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
