"""The adjustments composer over a folder of three photos, reached from the browser's
Image > Open in Varnel: the preview shows the first photo at 100 %, pixel for pixel as
Pillow decodes it (within the rounding of two JPEG decoders); raising the shadows brightens the preview; Save writes the adjustments
into the photo's XMP (ExifTool reads od:UnappliedEffects, od:EffectsOrder and the shadows)
while its pixels stay as they were. Then the second photo is opened from the browser, its
sharpness and highlights raised, and the program quits without a save: the changes are
saved on the way out."""

import os
import subprocess

import numpy as np
from PIL import Image

from journey import Session, full_size, idle_before, main, require_tools, type_into, wait_until


def xmp(path):
    out = subprocess.run(["exiftool", "-s", "-XMP:All", path], capture_output=True, text=True, check=True).stdout
    tags = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        tags[key.strip()] = value.strip()
    return tags


def pixels(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGB")).astype(int)


def make_folder(s, count, size, parent=None):
    """A folder "photos" (in the session's work folder, or in parent) of count photos of the
    size: answers the folder and the photos' paths."""
    folder = os.path.join(parent or s.work, "photos")
    os.makedirs(folder)
    w, h = size
    yy, xx = np.mgrid[0:h, 0:w]
    names = []
    for i in range(count):
        # A dark gradient, so that raised shadows show, and a yellow mark top left.
        picture = np.stack([xx * 120 // (w - 1), yy * 100 // (h - 1), np.full_like(xx, 20 + 10 * i)], axis=2)
        picture = picture.astype(np.uint8)
        picture[0:24, 0:32] = (250, 250, 0)
        name = os.path.join(folder, "A%02d.jpg" % i)
        Image.fromarray(picture, "RGB").save(name, quality=92)
        names.append(name)
    return folder, names


def yellow_mark(shot):
    """The top-left corner of the photo's yellow mark on the screen (32 by 24 at 100 %), or
    None. The strip's thumbnails show smaller marks: only points with yellow 16 to their
    right and 12 below count."""
    px = pixels(shot)
    mask = (px[:, :, 0] > 200) & (px[:, :, 1] > 200) & (px[:, :, 2] < 80)
    if mask.sum() < 200:
        return None
    big = mask[:-12, :-16] & mask[12:, :-16] & mask[:-12, 16:] & mask[12:, 16:]
    ys, xs = np.nonzero(big)
    if len(xs) == 0:
        return None
    return int(xs.min()), int(ys.min())


def composer_on_folder(s, folder):
    """The browser launched on the folder, its first photo opened in the composer and the
    composer in front: (program, browser, composer, folder of screenshots)."""
    app = s.launch("-browser", folder)
    browser = s.wait_window("^photos$")
    shots = os.path.join(s.dir, "shots")
    os.makedirs(shots)
    composer = open_in_composer(s, browser, shots)
    s.activate(composer)
    return app, browser, composer, shots


def open_in_composer(s, browser, shots, index=0, count=3):
    """Selects the photo's thumbnail by a click on its yellow mark (the thumbnails stand in
    a row, left to right) and chooses Image > Open in Varnel. The marks are taken once the
    browser shows all of them in one row, above any other window."""
    s.activate(browser)
    box = s.geometry(browser)
    # The pointer leaves the thumbnails: over one it hides its mark.
    s.run(["xdotool", "mousemove", "--sync", str(box[0] + box[2] // 2), str(box[1] + box[3] - 30)])

    def marks_in_browser():
        x0, y0, w, h = box
        # The browser's middle: the thumbnails, not the preview pane on its right.
        px = pixels(s.screenshot(os.path.join(shots, "browser.png")))[y0:y0 + h, x0:x0 + w * 2 // 3]
        mask = (px[:, :, 0] > 200) & (px[:, :, 1] > 200) & (px[:, :, 2] < 80)
        ys, xs = np.nonzero(mask)
        found = []
        while len(xs) >= 6:
            left = xs.min()
            keep = xs < left + 30
            found.append((x0 + int(xs[keep].mean()), y0 + int(ys[keep].mean())))
            xs, ys = xs[~keep], ys[~keep]
        if len(found) != count or max(y for _, y in found) - min(y for _, y in found) > 3:
            return None
        return found

    mark = wait_until(marks_in_browser, 60, "the thumbnails", interval=0.3)[index]
    s.click(mark[0], mark[1])
    s.menu(browser, "Image", "Open in Varnel")
    return s.wait_window("^Varnel \u23AF A%02d.jpg$" % index, timeout=60)


def scroll_into_view(s, window, name):
    """The control of the composer's list, once the list scrolled it fully into the window
    (the wheel turns over the list's left margin, where no control takes it)."""
    from journey import extents, is_showing

    def shown():
        c = s.control(window, name=name)
        if c is None or not is_showing(c):
            return None
        x, y, w, h = extents(c)
        wx, wy, ww, wh = s.geometry(window)
        # The list starts below the menu bar and the tool bar: a control must lie below
        # them. Each turn moves the list by a few clicks, more the farther the control is.
        top = wy + 100
        if y < top:
            s.scroll(wx + 4, wy + wh // 2, -max(1, min(8, (top - y) // 60 + 1)))
            return None
        if y + h > wy + wh - 40:
            s.scroll(wx + 4, wy + wh // 2, max(1, min(8, (y + h - (wy + wh - 40)) // 60 + 1)))
            return None
        return c

    # A walk of the window's controls takes a while: the list holds many panels.
    return wait_until(shown, 180, "%s on the screen" % name, interval=0.3)


def shadows_raised_in_composer(s, folder):
    """Starts the program's browser on the folder of one photo, opens the photo in the
    composer and raises its shadows to 0.40: answers the program, the browser and the
    composer."""
    app = s.launch("-browser", folder)
    browser = s.wait_window("^photos$")
    shots = os.path.join(s.dir, "shots")
    os.makedirs(shots)
    composer = open_in_composer(s, browser, shots, count=1)
    s.activate(composer)
    shadows = scroll_into_view(s, composer, "Shadows Value")
    type_into(s, composer, shadows, "0.40")
    return app, browser, composer


def journey():
    require_tools("exiftool")
    size = (640, 480) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 3, size)
        first = names[0]
        original = pixels(first)
        app, browser, composer, shots = composer_on_folder(s, folder)

        def preview():
            shot = s.screenshot(os.path.join(shots, "composer.png"), window=composer)
            corner = yellow_mark(shot)
            if corner is None:
                return None
            x, y = corner
            px = pixels(shot)
            w, h = size
            if y + h > px.shape[0] or x + w > px.shape[1]:
                return None
            return px[y:y + h, x:x + w]

        def preview_equals(picture):
            # Two JPEG decoders may round a few pixels apart by a level or two.
            shown = preview()
            if shown is None:
                return False
            diff = np.abs(shown - picture)
            return diff.max() <= 3 and (diff > 1).mean() < 0.02

        wait_until(lambda: preview_equals(original), 60, "the photo at 100 % in the preview", interval=0.3)

        # The crop panel heads the list: the shadows lie further down.
        shadows = scroll_into_view(s, composer, "Shadows Value")
        type_into(s, composer, shadows, "0.40")
        dark = (slice(size[1] // 2, size[1]), slice(size[0] // 4, size[0] // 2))

        def brightened():
            shown = preview()
            return shown is not None and shown[dark].mean() > original[dark].mean() + 8

        wait_until(brightened, 60, "the preview with raised shadows", interval=0.3)

        before = os.stat(first).st_mtime
        s.key(composer, "ctrl+s")
        wait_until(lambda: xmp(first).get("UnappliedEffects") == "True", 60, "the adjustments in the XMP",
                   doomed=idle_before(s, lambda: xmp(first).get("UnappliedEffects") == "True",
                                      "the adjustments in the XMP"))
        tags = xmp(first)
        assert abs(float(tags.get("Shadows", "nan")) - 0.4) < 1e-9, tags
        assert "4" in tags.get("EffectsOrder", ""), tags
        assert "Highlights" not in tags, "a default value was stored: %s" % tags
        assert os.stat(first).st_mtime >= before
        assert np.array_equal(pixels(first), original), "saving the adjustments changed the pixels"
        for other in names[1:]:
            assert "UnappliedEffects" not in xmp(other), other

        # The second photo, chosen in the browser, replaces the first in the composer; its
        # changes are not saved by hand: quitting saves them.
        # (The browser now badges the first photo's thumbnail over its mark: the next one
        # is chosen with the arrow key from the first.)
        s.activate(browser)
        s.key(browser, "Right")
        s.menu(browser, "Image", "Open in Varnel")
        composer = s.wait_window("^Varnel \u23AF A01.jpg$", timeout=60)
        sharpness = scroll_into_view(s, composer, "Sharpness Value")
        type_into(s, composer, sharpness, "120")
        highlights = scroll_into_view(s, composer, "Highlights Value")
        type_into(s, composer, highlights, "1.30")
        second = names[1]
        s.activate(browser)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        tags = xmp(second)
        assert tags.get("UnappliedEffects") == "True", tags
        assert abs(float(tags.get("Highlights", "nan")) - 1.3) < 1e-9, tags
        assert any(v.startswith("120") for k, v in tags.items() if "Sharp" in k), tags
        assert np.array_equal(pixels(first), original)
        assert abs(float(xmp(first).get("Shadows", "nan")) - 0.4) < 1e-9


if __name__ == "__main__":
    main(journey)
