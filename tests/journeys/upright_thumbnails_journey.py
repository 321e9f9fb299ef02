"""The browser shows every thumbnail upright: a folder of Pillow pictures with a marked
top-left corner (plain JPEGs, orientation-6 JPEGs with and without an EXIF thumbnail, a
PNG) is opened with `ordalith -browser FOLDER`; each drawn cell is compared with Pillow's
fitted, EXIF-turned source (small difference upright, large upside down), at the
default zoom (128-pixel thumbnails: the EXIF thumbnails' road) and at zoom 2 (256 pixels:
the reduced decode's road); after quitting, each thumbnail file the store recorded is
compared the same way. A 16 x 16 PNG is drawn at its own size with
"ODBrowserThumbnailScaleUpSmallPreviews" off, and scaled up to the cell with it on."""

import os
import sqlite3

import numpy

from PIL import Image

from journey import Session, full_size, main, require_tools, wait_until
import photos

UPRIGHT_AT_MOST = 14.0
FLIPPED_AT_LEAST = 35.0


def make_folder(folder):
    side = (3000, 2000) if full_size() else (900, 600)
    os.makedirs(folder)
    kinds = [
        ("a_plain.jpg", 1, False),
        ("b_turned.jpg", 6, False),
        ("c_plain_thumb.jpg", 1, True),
        ("d_turned_thumb.jpg", 6, True),
    ]
    names = []
    for seed, (name, orientation, thumb) in enumerate(kinds):
        photos.save_photo(os.path.join(folder, name), photos.marked_picture(side[0], side[1], seed), orientation, thumb)
        names.append(name)
    photos.marked_picture(side[0] // 2, side[1] // 2, 7).save(os.path.join(folder, "e_picture.png"))
    names.append("e_picture.png")
    return names


def check_drawn_cells(s, window, folder, names, what):
    shot_path = os.path.join(s.dir, "cells-%s.png" % what.replace(" ", "-"))

    def all_drawn():
        s.screenshot(shot_path, window)
        boxes = photos.picture_boxes(Image.open(shot_path))
        return boxes if len(boxes) == len(names) else None

    boxes = wait_until(all_drawn, 120, "%d thumbnails drawn (%s)" % (len(names), what), interval=0.3)
    shot = Image.open(shot_path).convert("RGB")
    for name, box in zip(names, boxes):
        drawn = shot.crop(box)
        upright, flipped = photos.upright_and_flipped(drawn, os.path.join(folder, name))
        print("%s %s: drawn %dx%d, upright %.1f, flipped %.1f" % (what, name, drawn.width, drawn.height, upright, flipped))
        assert upright <= UPRIGHT_AT_MOST, "%s: %s is not drawn as its source (%.1f)" % (what, name, upright)
        assert flipped >= FLIPPED_AT_LEAST, "%s: %s does not tell upright from flipped (%.1f)" % (what, name, flipped)
    return boxes


def check_stored(s, folder, names):
    cache = os.path.join(s.home, ".cache", "Ordalith")
    db = sqlite3.connect(os.path.join(cache, "cache.storedata"))
    rows = db.execute("SELECT m.path, t.path, t.size, t.previewType FROM ODThumbnail t "
                      "JOIN ODImageMetadata m ON t.imageMetadata = m.id").fetchall()
    db.close()
    by_source = {}
    for source, thumb, size, way in rows:
        by_source.setdefault(os.path.basename(source), []).append((thumb, "%s by way %d" % (size, way)))
    for name in names:
        assert name in by_source, "no stored thumbnail for %s (stored: %s)" % (name, sorted(by_source))
        for thumb, size in by_source[name]:
            with Image.open(os.path.join(cache, "Thumbnails", thumb)) as stored:
                upright, flipped = photos.upright_and_flipped(stored.convert("RGB"), os.path.join(folder, name))
            print("stored %s %s: upright %.1f, flipped %.1f" % (name, size, upright, flipped))
            assert upright <= UPRIGHT_AT_MOST and flipped >= FLIPPED_AT_LEAST, "stored %s %s is not upright" % (name, size)


TINY_COLOUR = (240, 32, 192)


def tiny_box(shot_path):
    """The box (left, top, right, bottom) of the tiny picture's colour on a screenshot."""
    rgb = numpy.asarray(Image.open(shot_path).convert("RGB")).astype(int)
    near = (numpy.abs(rgb - numpy.array(TINY_COLOUR)).max(axis=2) <= 12)
    ys, xs = numpy.nonzero(near)
    if not len(xs):
        return None
    return int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1


def check_small_picture(s):
    """The 16 x 16 PNG at its own size with scaling up off, filling the cell with it on."""
    folder = os.path.join(s.home, "Small")
    os.makedirs(folder)
    tiny = Image.new("RGB", (16, 16), TINY_COLOUR)
    tiny.save(os.path.join(folder, "tiny.png"))
    photos.marked_picture(400, 300, 3).save(os.path.join(folder, "large.png"))
    shot = os.path.join(s.dir, "small.png")
    for scale_up in (False, True):
        p = s.launch("-browser", folder, "-ODBrowserThumbnailScaleUpSmallPreviews",
                     "<plist><%s/></plist>" % ("true" if scale_up else "false"))
        window = s.wait_window("^Small$")

        def both_drawn():
            # The large picture, and the small one once it is scaled up.
            if photos.screen_drawn(s, window, shot) != (2 if scale_up else 1):
                return None
            return tiny_box(shot)

        left, top, right, bottom = wait_until(both_drawn, 60, "the two pictures drawn (scale up %s)" % scale_up,
                                              interval=0.2)
        side = (right - left, bottom - top)
        print("scale up %s: the 16 x 16 picture is drawn %d x %d" % (scale_up, side[0], side[1]))
        if scale_up:
            assert min(side) >= 100, "scaled up, the small picture is drawn only %d x %d" % side
        else:
            assert side == (16, 16), "the small picture is drawn %d x %d, not at its size" % side
            drawn = Image.open(shot).convert("RGB").crop((left, top, right, bottom))
            assert photos.mean_difference(drawn, tiny) < 4, "the small picture is not drawn as it is"
        photos.quit_program(s, window, p)


def journey():
    require_tools("exiftool", "sqlite3")
    with Session() as s:
        folder = os.path.join(s.home, "Pictures")
        names = make_folder(folder)
        for zoom, what in ((None, "zoom 1"), ("<plist><real>2</real></plist>", "zoom 2")):
            args = ["-browser", folder] + (["-ODBrowserZoom", zoom] if zoom else [])
            p = s.launch(*args)
            window = s.wait_window("^Pictures$")
            check_drawn_cells(s, window, folder, names, what)
            photos.quit_program(s, window, p)
        check_stored(s, folder, names)
        check_small_picture(s)


if __name__ == "__main__":
    main(journey)
