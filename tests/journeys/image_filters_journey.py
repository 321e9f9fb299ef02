"""Effects > Image Filters... shows the filter panel beside the picture: every category of
the catalogue is listed, the Blur category opens into thumbnails, a click on its first
thumbnail (Gaussian Blur) makes it the current filter and the canvas shows the blurred
preview; dragging the Radius slider changes the preview again. Apply blurs the picture
itself: the file saved then is the source blurred (checked with Pillow against its own
Gaussian blur), and it stays RGB: the title says "(RGB)" and ImageMagick finds three
channels in the saved PNG (the blur leaves no transparency, so no alpha channel is added).
After Undo (Control-Z) the file saved is the source again. Cancel leaves
the picture as it was; the mode opens again with the last filter, and Escape leaves it."""

import os
import re
import subprocess

from journey import Session, extents, is_enabled, main, require_tools, save_as, type_into, wait_steady, wait_until

CATEGORIES = ["Geometry Adjustment", "Distortion Effect", "Blur", "Sharpen", "Color Adjustment", "Color Effect",
              "Stylize", "Halftone Effect", "Tile Effect", "Generator", "Gradient", "Transition",
              "Composite Operation"]


def screen(s, win):
    from PIL import Image
    return Image.open(s.screenshot(os.path.join(s.dir, "screen.png"), win)).convert("RGB")


def difference(a, b):
    from PIL import ImageChops, ImageStat
    return sum(ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).mean) / 3


def picture_box(im, colour=(20, 40, 160)):
    """Where the window's screenshot shows the squares' dark colour: the picture on the
    canvas, whose blur the preview checks judge. The whole window would also see the filter
    browser's thumbnails come, which on a busy machine were taken for the preview."""
    from PIL import Image, ImageChops
    far = ImageChops.difference(im, Image.new("RGB", im.size, colour)).convert("L")
    box = far.point(lambda v: 255 if v <= 6 else 0).getbbox()
    assert box is not None, "the window shows no picture of the squares"
    return box


def blurred_share(im, colours=((230, 230, 230), (20, 40, 160))):
    """The share of the pixels that are neither of the squares' two colours: none of a
    sharp picture at 100 %, most of one blurred over its squares. A measure of the blur
    itself: a difference from an earlier screenshot also sees any other redraw of the
    canvas (its layout beside the panel coming late), which on a loaded machine was taken
    for the preview, and the sharp canvas at the slider's end then matched it."""
    pixels = list(im.getdata())
    mixed = sum(1 for p in pixels if all(max(abs(a - b) for a, b in zip(p, c)) > 24 for c in colours))
    return mixed / len(pixels)


def first_thumbnail(browser, image_size):
    """The middle of the first cell's image, as the browser lays its grid out."""
    x, y, w, h = extents(browser)
    iw, ih = image_size
    cw, ch = (90, round(ih / iw * 90)) if iw > ih else (round(iw / ih * 90), 90)
    if cw < 80:
        cw, ch = 90, 90
    columns = max(1, int((w - 10) // (cw + 10)))
    gap = (w - 10 - columns * cw) / (columns + 1)
    return x + round(5 + gap) + cw // 2, y + 5 + ch // 2


def panel_in_place(s, win, control):
    """Waits until the control lies wholly inside the window and holds still there: the
    panel slides in from the window's right edge, and a press at a place read during the
    slide (on a loaded machine a slow one) fell beside the window or on another row."""
    wx, wy, ww, wh = s.geometry(win)

    def placed():
        x, y, w, h = extents(control)
        inside = w > 0 and h > 0 and x >= wx and y >= wy and x + w <= wx + ww and y + h <= wy + wh
        return inside and (x, y, w, h)
    wait_steady(placed, 30, "the panel's %r in its place inside the window" % control.get_name(), interval=0.3)


def choose_first_filter(s, browser, apply_button, image_size):
    """Clicks the browser's first thumbnail until its filter is the current one (Apply
    offered). The thumbnails are laid out as they are made (slowly in the sanitizer
    build), so the click is given again until it chooses the filter."""
    def chosen():
        if not is_enabled(apply_button):
            s.click(*first_thumbnail(browser, image_size))
        return is_enabled(apply_button)
    wait_until(chosen, 90, "the first filter of the category to become the current filter", interval=1.0)


def journey():
    require_tools("identify")
    from PIL import Image, ImageFilter
    with Session(accessibility=True) as s:
        # The window fits itself to the picture: a smaller one leaves the filter browser
        # no room for a row of thumbnails.
        size = (600, 400)
        source = os.path.join(s.work, "squares.png")
        squares = Image.new("RGB", size, (230, 230, 230))
        for y in range(0, size[1], 20):
            for x in range(0, size[0], 20):
                if (x // 20 + y // 20) % 2:
                    squares.paste((20, 40, 160), (x, y, x + 20, y + 20))
        squares.save(source)
        s.launch(source)
        win = s.wait_window(r"^squares\.png")

        # Cancel leaves the picture alone.
        s.menu(win, "Effects", "Image Filters...")
        for name in CATEGORIES:
            s.wait_control(win, name="^%s$" % name, role="check box")
        cancel = s.wait_control(win, name="^Cancel$", role="push button")
        panel_in_place(s, win, s.wait_control(win, name="^Apply$", role="push button"))
        s.press(cancel)
        wait_until(lambda: s.control(win, name="^Blur$", role="check box") is None, 30, "the panel to close")

        s.menu(win, "Effects", "Image Filters...")
        apply_button = s.wait_control(win, name="^Apply$", role="push button")
        assert not is_enabled(apply_button), "Apply is offered before a filter is chosen"
        panel_in_place(s, win, apply_button)
        before = screen(s, win)
        box = picture_box(before)
        s.press(s.wait_control(win, name="^Blur$", role="check box"))
        browser = s.wait_control(win, name="^Blur Filters$")

        choose_first_filter(s, browser, apply_button, size)
        slider = s.wait_control(win, name="^NSNumber#inputRadius$", role="slider")
        # The left third of the picture's place: the canvas, however far the panel beside
        # it has taken its room yet.
        left = (box[0], box[1], box[0] + (box[2] - box[0]) // 3, box[3])
        share = lambda: blurred_share(screen(s, win).crop(left))  # noqa: E731
        assert blurred_share(before.crop(left)) < 0.2, "the canvas shows no sharp picture before the filter"
        found = []
        wait_until(lambda: found.append(share()) or found[-1] > 0.6, 30,
                   lambda: "the canvas to show the blurred preview (%.0f %% of it blurred)" % (100 * found[-1]))

        # A drag of the Radius slider to its left end takes the blur away on the canvas.
        # Pressed where it lies once the panel's layout holds still (it is laid out as the
        # category's thumbnails come).
        x, y, w, h = wait_steady(lambda: extents(slider), 10, "the Radius slider's place")
        s.run(["xdotool", "mousemove", "--sync", str(x + w // 10), str(y + h // 2), "mousedown", "1"])
        for step in range(1, 6):
            s.run(["xdotool", "mousemove", "--sync", str(x + w // 10 - step * w // 8), str(y + h // 2)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: found.append(share()) or found[-1] < 0.2, 30,
                   lambda: "the slider at its left end to take the blur away from the preview (%.0f %% of it "
                           "blurred)" % (100 * found[-1]))
        # A radius typed into the field beside the slider blurs the canvas again. (Typed, not
        # dragged: at the slider's left end its handle's place depends on the style.)
        field = s.wait_control(win, name="^NSNumber#inputRadius$", role="spin button")
        type_into(s, win, field, "12")
        wait_until(lambda: abs(float(field.get_text(0, -1).replace(",", ".") or 0) - 12) < 0.01, 30,
                   "the typed radius in the field")
        wait_until(lambda: found.append(share()) or found[-1] > 0.6, 30,
                   lambda: "the typed radius to blur the preview (%.0f %% of it blurred)" % (100 * found[-1]))
        radius = float(field.get_text(0, -1).replace(",", "."))

        assert re.search(r" \(RGB\)\*?$", s.title(win)), s.title(win)
        s.press(apply_button)
        wait_until(lambda: s.control(win, name="^Apply$", role="push button") is None, 30, "the panel to close")
        blurred = save_as(s, win, "blurred.png")
        assert re.search(r" \(RGB\)\*?$", s.title(win)), "the blur added a channel: %s" % s.title(win)
        channels = subprocess.run(["identify", "-format", "%[channels]", blurred], capture_output=True, text=True,
                                  check=True).stdout.strip()
        assert channels == "srgb", "the saved blur has channels %r" % channels
        with Image.open(blurred) as im:
            result = im.convert("RGB")
        assert result.size == size, result.size
        assert difference(result, squares) > 8, "the saved picture is not blurred"
        expected = squares.filter(ImageFilter.GaussianBlur(radius))
        assert difference(result, expected) < 6, "not a blur of radius %.2f: %.2f" % (radius, difference(result, expected))

        s.key(win, "ctrl+z")
        undone = save_as(s, win, "undone.png")
        with Image.open(undone) as im:
            assert difference(im, squares) < 0.01, "undo did not restore the picture"

        # The mode opens again with the last filter: its category open, Apply offered.
        s.menu(win, "Effects", "Image Filters...")
        again = s.wait_control(win, name="^Apply$", role="push button")
        wait_until(lambda: is_enabled(again), 30, "the last filter to be current again")
        s.wait_control(win, name="^Blur Filters$")
        s.key(win, "Escape")
        wait_until(lambda: s.control(win, name="^Apply$", role="push button") is None, 30, "Escape to close the panel")


if __name__ == "__main__":
    main(journey)
