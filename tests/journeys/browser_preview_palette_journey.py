"""View > Preview in Palette shows the browser's preview in a floating palette: its
picture of the selected photo matches Pillow's downscaling of the file, the palette
follows the selection, and choosing the item again puts the preview back."""

import os

from PIL import Image

from browser_preview_picture_journey import photo, picture_error, thumbnail_centre
from journey import Session, extents, full_size, is_showing, main, wait_until


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    colours = [(40, 90, 160), (170, 60, 40)]
    marks = [(240, 220, 120), (120, 230, 200)]
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pictures")
        os.makedirs(folder)
        originals = []
        for i, colour in enumerate(colours):
            path = os.path.join(folder, "P%02d.jpg" % i)
            photo(size, colour, marks[i]).save(path, quality=95)
            originals.append(Image.open(path).convert("RGB"))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^pictures$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        first = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "screen.png")), box, colours[0]),
                           60, "the first thumbnail")
        s.click(*first)

        s.menu(browser, "View", "Preview in Palette")
        s.wait_window("^Preview$")
        view = s.wait_control("^Preview$", name="Preview Picture")

        def shows(index):
            return picture_error(s.screenshot(os.path.join(shots, "palette.png")), extents(view), originals[index]) <= 3

        wait_until(lambda: shows(0), 60, "the first photo in the palette")
        s.key(browser, "Right")
        wait_until(lambda: shows(1), 60, "the second photo in the palette")

        s.menu(browser, "View", "Preview in Palette")
        s.wait_no_window("^Preview$")
        pane = s.wait_control("^pictures$", name="Preview Picture")
        wait_until(lambda: is_showing(pane), 30, "the preview back in the browser")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
