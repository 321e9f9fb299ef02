"""The browser's cover flow in a folder of camera JPEGs (the first one 3000 x 2000): the
view-mode control's Flow segment shows the folder on the black stage with the first photo
facing the viewer, upright (its yellow corner at the top left, blue sky over orange
ground, read from a screenshot with Pillow) and its reflection mirrored beneath it
(orange nearest the photo); its name is the caption (AT-SPI). End shows the last photo's
name; Right on the last photo changes nothing (Left then shows the one before it)."""

import os

import numpy
from PIL import Image

import photos
from journey import Session, extents, full_size, is_showing, main, text, wait_until

FIRST = "IMG_00000.jpg"


def yellow_block(shot, region):
    """The box (left, top, right, bottom) of the largest run of yellow columns and rows in
    the region of the screenshot, or None."""
    left, top, right, bottom = region
    rgb = numpy.asarray(shot.crop(region), dtype=numpy.int16)
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    mask = (r > 170) & (g > 160) & (b < 110)
    if mask.sum() < 400:
        return None
    cols = numpy.nonzero(mask.sum(axis=0) > 10)[0]
    rows = numpy.nonzero(mask.sum(axis=1) > 10)[0]
    if not len(cols) or not len(rows):
        return None
    return left + int(cols[0]), top + int(rows[0]), left + int(cols[-1]) + 1, top + int(rows[-1]) + 1


def caption(s, window):
    """The stage's caption label, or None: it lies on the stage after the shown item
    list's entries (a search by role does not walk lists of hundreds of entries, so it is
    read there)."""
    for found in s.controls(window, name="Items", role="list"):
        if extents(found)[2] <= 0 or not is_showing(found):
            continue
        for i in range(found.get_child_count() - 1, -1, -1):
            c = found.get_child_at_index(i)
            role = c.get_role_name() if c is not None else ""
            if role == "list item":
                break
            # The stage (the view's viewport) holds the caption.
            for j in range(c.get_child_count()):
                label = c.get_child_at_index(j)
                if label is not None and label.get_role_name() == "label" and is_showing(label):
                    return label
    return None


def caption_reads(s, window, name):
    c = caption(s, window)
    return c if c is not None and text(c) == name else None


def colour(shot, box):
    """Mean (r, g, b) of a box of the screenshot."""
    return numpy.asarray(shot.crop(box).convert("RGB"), dtype=numpy.float64).reshape(-1, 3).mean(axis=0)


def journey():
    count = 400 if full_size() else 12
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "flow")
        names = photos.camera_folder(folder, count, (640, 480), distinct=4)
        first = os.path.join(folder, FIRST)
        os.remove(first)
        photos.save_photo(first, photos.marked_picture(3000, 2000, 7))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^flow$")
        s.press(s.wait_control(browser, name="Flow", role="check box"))
        label = wait_until(lambda: caption_reads(s, browser, FIRST), 60, "the first photo's caption")
        cx, cy, cw, ch = extents(label)
        wx, wy, ww, wh = s.geometry(browser)
        shot_path = os.path.join(s.dir, "flow.png")

        # The facing photo's yellow corner, once the preview replaced the default picture:
        # in the caption's column band, above the caption.
        centre = cx + cw // 2 - wx

        # Held still over two looks: only the facing photo's corner is compared, since the
        # photos beside it keep changing while their previews arrive (400 of them on a
        # loaded machine can take longer than the wait).
        region = (max(0, centre - 700), 0, centre, cy - wy)

        def look():
            s.screenshot(shot_path, browser)
            with Image.open(shot_path) as im:
                shot = im.convert("RGB")
            return shot, yellow_block(shot, region)

        def facing():
            _, before = look()
            if not before:
                return None
            shot, block = look()
            return (shot, block) if block == before else None
        shot, block = wait_until(facing, 90, "the first photo facing the viewer", interval=0.2)
        yl, yt, yr, yb = block
        # The corner is the top-left quarter of the 3:2 photo.
        width, height = 4 * (yr - yl), 4 * (yb - yt)
        assert abs(width / height - 1.5) < 0.15, "the facing photo is %d x %d, not 3:2" % (width, height)
        assert abs((yl + width / 2) - centre) < 12, "the facing photo is not under its caption: %s, %d" % (block, centre)
        picture = shot.crop((yl, yt, yl + width, yt + height))
        upright, flipped = photos.upright_and_flipped(picture, first)
        assert upright < 40 and upright < flipped / 2, \
            "the facing photo does not look like the file (%.1f upright, %.1f upside down)" % (upright, flipped)
        sky = colour(shot, (yr + 8, yt + 2, yl + width - 8, yt + 12))
        ground = colour(shot, (yl + 8, yt + height - 12, yl + width - 8, yt + height - 2))
        assert sky[2] > sky[0] + 60 and ground[0] > ground[2] + 60, "the photo is not upright: %s %s" % (sky, ground)
        # Beneath it its reflection: orange nearest the photo, darker, fading downwards.
        near = colour(shot, (yl + 8, yt + height + 2, yl + width - 8, yt + height + 12))
        assert near[0] > near[2] + 25 and near[0] < ground[0], "no mirrored reflection under the photo: %s" % near
        farther = colour(shot, (yl + 8, yt + height + 40, yl + width - 8, yt + height + 50))
        assert farther[0] < near[0], "the reflection does not fade: %s then %s" % (near, farther)

        # The keys: the stage takes them after a click on the facing photo.
        s.click(yl + width // 2, yt + height // 2, window=browser, keys_follow=True)
        s.key(browser, "End")
        wait_until(lambda: caption_reads(s, browser, names[-1]), 30, "the last photo's caption")
        s.key(browser, "Right", "Left")
        wait_until(lambda: caption_reads(s, browser, names[-2]), 30,
                   "the caption of the photo before the last (Right on the last photo moved on)")
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
