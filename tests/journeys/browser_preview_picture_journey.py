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


COLOURS = [(40, 90, 160), (170, 60, 40)]
MARKS = [(240, 220, 120), (120, 230, 200)]


def photo_folder(s, size, colours=COLOURS, marks=MARKS):
    """A folder "pictures" of photos P00.jpg, P01.jpg… (two by default: COLOURS with
    MARKS); their decoded pixels."""
    folder = os.path.join(s.work, "pictures")
    os.makedirs(folder)
    originals = []
    for i, colour in enumerate(colours):
        path = os.path.join(folder, "P%02d.jpg" % i)
        photo(size, colour, marks[i]).save(path, quality=95)
        originals.append(Image.open(path).convert("RGB"))
    return folder, originals


def browse_and_select_first(s, folder, colour):
    """Opens a browser on the folder and clicks the thumbnail of that colour; the browser
    window and the folder for screen grabs."""
    app = s.launch("-browser", folder)
    browser = s.wait_window("^%s$" % os.path.basename(folder))
    shots = os.path.join(s.dir, "shots")
    os.makedirs(shots)
    box = s.geometry(browser)
    first = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "screen.png")), box, colour),
                       60, "the first thumbnail")
    # Its callers' keys (space for a quick look) follow at once.
    s.click(*first, keys_follow=True)
    return app, browser, shots


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder, originals = photo_folder(s, size)
        app, browser, shots = browse_and_select_first(s, folder, COLOURS[0])

        pane = s.control("^pictures$", name="Preview Picture")
        if pane is None or not is_showing(pane):
            s.press(s.wait_control("^pictures$", name="Preview", role="check box"))
        view = s.wait_control("^pictures$", name="Preview Picture")
        wait_until(lambda: is_showing(view), 30, "the preview picture")

        def shows(index):
            # Each newly selected photo has a preview of its own: it is looked up anew.
            shown = [c for c in s.controls("^pictures$", name="Preview Picture") if is_showing(c)]
            if len(shown) != 1:
                return False
            shot = s.screenshot(os.path.join(shots, "pane.png"))
            return picture_error(shot, extents(shown[0]), originals[index]) <= 3

        wait_until(lambda: shows(0), 60, "the first photo in the pane")
        s.key(browser, "Right")
        wait_until(lambda: shows(1), 60, "the second photo in the pane")
        assert not shows(0), "the pane still shows the first photo"

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
