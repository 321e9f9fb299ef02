"""Three camera JPEGs selected in the browser go to the picture package window through
Image > Picture Package…; the layout pop-up switches the 8 x 10 page from one zone to two
5 x 7 zones (the first photo repeats in both, the layout having been full), the second
photo is dragged from the image list onto the lower zone, and Apply opens the rendered
page as a new window named after the layout. Saved as PNG, Pillow finds it equal to the
page it builds itself: 2400 x 3000 at 300 dpi, each photo fitted and centred in its zone.
Removing a photo from the list with Delete empties its zone and deletes no file.
The page's pixel size comes from the layout, not from the photos: modest photos serve."""

import os

from PIL import Image, ImageChops, ImageStat

from journey import Session, drag_with_pointer, extents, is_enabled, labelled, main, save_as, wait_until


def halves(path, size, left, right):
    """A photo whose left half is one colour and its right half another."""
    im = Image.new("RGB", size, right)
    im.paste(left, (0, 0, size[0] // 2, size[1]))
    im.save(path, quality=95)


def expected_page(zones, photos):
    """The page as the layout says: white, each photo fitted into its zone's pixels and
    centred (the zones and photos here are all landscape)."""
    page = Image.new("RGB", (2400, 3000), "white")
    for (x, y, w, h), path in zip(zones, photos):
        with Image.open(path) as im:
            scale = min(w / im.width, h / im.height)
            fw, fh = round(im.width * scale), round(im.height * scale)
            page.paste(im.convert("RGB").resize((fw, fh), Image.LANCZOS), (x + (w - fw) // 2, y + (h - fh) // 2))
    return page


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        names = ["a.jpg", "b.jpg", "c.jpg"]
        colours = [((220, 30, 30), (30, 30, 220)), ((30, 200, 30), (230, 220, 40)), ((120, 0, 120), (0, 160, 160))]
        for name, (left, right) in zip(names, colours):
            halves(os.path.join(folder, name), (1500, 1000), left, right)
        before = sorted(os.listdir(folder))

        s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "Image", "Picture Package\u2026")
        win = s.wait_window("^Picture Package$")
        s.activate(win)

        layout = labelled(s, "^Picture Package$", "Layout:", "combo box")
        images = s.wait_control("^Picture Package$", name="Images", role="list")
        wait_until(lambda: images.get_child_count() >= 3, 30, "the three photos in the image list")

        # The second layout of the 8 x 10 page: two 5 x 7 zones. The pop-up's list is no
        # control of the accessibility bus: it is opened by a press and walked by keys.
        shown = set(s.app_windows())
        s.press(layout)
        wait_until(lambda: set(s.app_windows()) - shown, 10, "the layout pop-up", interval=0.1)
        s.key(None, "Down")
        s.key(None, "Return")
        wait_until(lambda: layout.get_name() == "(2) 5x7", 10, "the layout pop-up to show (2) 5x7", interval=0.1)

        # Drag the second photo from the list onto the lower zone: the page's view is the
        # 8 x 10 page fitted inside a 16-point margin of its extents.
        page = s.wait_control("^Picture Package$", name="Page", role="filler")
        px, py, pw, ph = extents(page)
        inner_w, inner_h = pw - 32, ph - 32
        scale = min(inner_w / 8, inner_h / 10)
        left = px + 16 + (inner_w - 8 * scale) / 2
        top = py + 16 + (inner_h - 10 * scale) / 2
        target = (int(left + 4 * scale), int(top + 7.5 * scale))  # the middle of the lower zone
        bx, by, bw, bh = extents(images.get_child_at_index(1))
        drag_with_pointer(s, (bx + bw // 2, by + bh // 2), target, "the second picture", steps=10)

        apply = s.wait_control("^Picture Package$", name="Apply", role="push button")
        assert is_enabled(apply)
        s.press(apply)
        result = s.wait_window(r"^\(2\) 5x7", timeout=120)
        saved = save_as(s, result, "package.png")

        zones = [(150, 0, 2100, 1500), (150, 1500, 2100, 1500)]
        expected = expected_page(zones, [os.path.join(folder, "a.jpg"), os.path.join(folder, "b.jpg")])
        with Image.open(saved) as im:
            got = im.convert("RGB")
        assert got.size == (2400, 3000), got.size
        difference = ImageChops.difference(got, expected)
        mean = sum(ImageStat.Stat(difference).mean) / 3
        assert mean < 2.0, "the page differs from the layout's page by %.2f on average" % mean
        # The zones show their own photos: the lower one the dragged B, not a repeated A.
        assert got.getpixel((600, 2250))[1] > 150 and got.getpixel((600, 2250))[0] < 80, got.getpixel((600, 2250))
        assert got.getpixel((600, 750))[0] > 150, got.getpixel((600, 750))

        # Delete removes the selected photo from the list; the file stays where it was.
        s.activate(win)
        s.press(images.get_child_at_index(0), keys_follow=True)
        s.key(win, "Delete")
        wait_until(lambda: images.get_child_count() == 2, 10, "the list to lose the removed photo")
        assert sorted(n for n in os.listdir(folder) if n.endswith(".jpg")) == before, os.listdir(folder)


if __name__ == "__main__":
    main(journey)
