"""The browser's versions view, as a user meets it: View › Show Versions on a photo the
program never changed says it has no versions yet; after two lossless turns in place
(Image › Rotate Clockwise, twice) the same command lists three rows in "Versions View",
the two kept versions and the photo as it is now, under a header that names the photo
and counts them. The header's Close goes back to the folder."""

import os

from PIL import Image

from journey import Session, idle_before, is_showing, main, wait_until

MARK = (250, 250, 0)
WIDTH, HEIGHT = 640, 480  # whole JPEG blocks: the turns are lossless


def marked_corner(path):
    """Where the photo's yellow corner lies now ("tl", "tr", "bl", "br"), with its size."""
    with Image.open(path) as im:
        rgb = im.convert("RGB")
        w, h = rgb.size
        corners = {"tl": (8, 8), "tr": (w - 9, 8), "bl": (8, h - 9), "br": (w - 9, h - 9)}
        for name, xy in corners.items():
            r, g, b = rgb.getpixel(xy)
            if r > 200 and g > 200 and b < 80:
                return name, (w, h)
    return None, (w, h)


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "turned")
        os.makedirs(folder)
        photo = os.path.join(folder, "photo.jpg")
        picture = Image.new("RGB", (WIDTH, HEIGHT), (40, 110, 170))
        picture.paste(MARK, (0, 0, 64, 48))
        picture.save(photo, quality=92)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^turned$")
        s.wait_control(browser, name="1 item", role="label", timeout=60)
        s.menu(browser, "Edit", "Select All")

        # Untouched: no versions, and the view stays on the folder.
        s.menu(browser, "View", "Show Versions")
        s.wait_control(None, name="Selected document has no versions yet.", role="label", timeout=30)
        s.press(s.wait_control(None, name="OK", role="push button"))
        assert s.title(browser) == "turned", s.title(browser)

        # Two quarter turns clockwise: the corner goes top right, then bottom right.
        s.menu(browser, "Image", "Rotate Clockwise")
        wait_until(lambda: marked_corner(photo) == ("tr", (HEIGHT, WIDTH)), 60, "the first turn in the file",
                   doomed=idle_before(s, lambda: marked_corner(photo) == ("tr", (HEIGHT, WIDTH)),
                                      "the first turn in the file"))
        s.menu(browser, "Image", "Rotate Clockwise")
        wait_until(lambda: marked_corner(photo) == ("br", (WIDTH, HEIGHT)), 60, "the second turn in the file",
                   doomed=idle_before(s, lambda: marked_corner(photo) == ("br", (WIDTH, HEIGHT)),
                                      "the second turn in the file"))

        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "View", "Show Versions")
        s.wait_title(browser, "^Versions View$", 60)
        s.wait_control(browser, name="3 versions", role="label", timeout=60)
        s.wait_control(browser, name="3 items", role="label", timeout=60)
        s.wait_control(browser, name=photo, role="label", timeout=30)

        # The flat view's header, hidden, has a Close of its own: the shown one is pressed.
        close = wait_until(lambda: next((c for c in s.controls(browser, name="Close", role="push button")
                                         if is_showing(c)), None), 30, "the versions header's Close")
        s.press(close)
        s.wait_title(browser, "^turned$", 60)
        s.wait_control(browser, name="(Item 1 selected of )?1 item", role="label", timeout=60)

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0


if __name__ == "__main__":
    main(journey)
