"""A camera import turned by EXIF orientation (libgphoto2's "Directory Browse" driver over a
folder named by OD_GPHOTO_PORTS), with "delete after downloading" and "rotate by the EXIF
orientation" set. The card holds 4:2:0 JPEGs of random pixels: one of each of the eight
orientations in whole 16-row blocks (480 x 320), and Orientation 6 and 7 each at 1,200 x
900 (900 rows are no whole number of 16-row blocks, so a lossless turn would cut a strip)
and at 1,200 x 896 (whole blocks). Import All, answered "Delete After Downloading": every
imported picture, as Pillow's ImageOps.exif_transpose shows it, has the size and the
pixels of the original as exif_transpose shows it (the lossless turn differs from a
decode-then-turn by the inverse DCT's rounding only, a few levels; a mirror, a turn the
other way or a cut strip differs everywhere); the pictures turned have lost their tag, the
others keep it; the card lost them all, each imported whole. Each picture is judged as
soon as the card has given it up, so a wrong turn fails the wait at once, naming the
picture and its orientation."""

import os
import re

import numpy
from journey import Session, fill_folder_panel, is_enabled, main, shown_entries, wait_until
from photos import quit_program
from scan_pages_journey import set_preferences

# name: (width, height, orientation, turned losslessly)
PICTURES = {
    "IMG_0001.jpg": (1200, 900, 6, False),
    "IMG_0002.jpg": (1200, 896, 6, True),
    "IMG_0003.jpg": (1200, 900, 7, False),
    "IMG_0004.jpg": (1200, 896, 7, True),
}
# One of each orientation the tag can hold, in whole blocks: each but 1 is turned.
PICTURES.update({"IMG_%04d.jpg" % (10 + tag): (480, 320, tag, tag != 1) for tag in range(1, 9)})
ROUNDING = 6  # levels: the inverse DCT's rounding after a turn of the coefficients


def upright(path):
    from PIL import Image, ImageOps
    with Image.open(path) as im:
        return numpy.asarray(ImageOps.exif_transpose(im).convert("RGB")).astype(int)


def orientation(path):
    from PIL import Image
    with Image.open(path) as im:
        return im.getexif().get(274, 1)


def wrong_import(imported, original, tag, turned):
    """What is wrong with an imported picture against its original, both as
    exif_transpose shows them, and with the tag it kept; None when it is right."""
    name = "%s (orientation %d)" % (os.path.basename(imported), tag)
    if not os.path.exists(imported):
        return "%s left the card but is not in the folder" % name
    got, wanted = upright(imported), upright(original)
    if got.shape != wanted.shape:
        return "%s arrived as %s, not %s" % (name, got.shape[1::-1], wanted.shape[1::-1])
    differing = int(numpy.abs(got - wanted).max())
    if differing > (ROUNDING if turned else 0):
        return "%s differs from the original turned upright by up to %d levels" % (name, differing)
    left = orientation(imported)
    if left != (1 if turned else tag):
        return "%s has the orientation %d" % (name, left)
    return None


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        kept = os.path.join(s.work, "kept")
        os.makedirs(camera)
        os.makedirs(kept)
        rng = numpy.random.default_rng(7)
        for name, (w, h, tag, _) in PICTURES.items():
            exif = Image.Exif()
            exif[274] = tag
            im = Image.fromarray((rng.random((h, w, 3)) * 255).astype("uint8"))
            for folder in (camera, kept):
                im.save(os.path.join(folder, name), quality=90, subsampling=2, exif=exif)
        target = os.path.join(s.work, "import")
        os.makedirs(target)
        os.environ["OD_GPHOTO_PORTS"] = "disk:" + camera
        set_preferences(s, ODImageCaptureDeleteAfterDownload=True, ODImageCaptureRotateAfterDownload=True)

        app = s.launch()
        s.wait_control(None, name='^The device "Directory Browse" is connected. Do you want to browse images\\?$',
                       role="label", timeout=60)
        s.press(s.wait_control(None, name="^Browse$", role="push button"))
        browser = s.wait_front_window("^Directory Browse$", min_width=600, timeout=60)
        shown_entries(s, browser, count=len(PICTURES), timeout=60)
        button = s.wait_control(browser, name="^Import All$", role="push button")
        wait_until(lambda: is_enabled(button), 30, "Import All to be enabled")
        before = set(s.app_windows())
        s.press(button)
        panel = wait_until(lambda: sorted(set(s.app_windows()) - before), 30, "the folder panel")[0]
        fill_folder_panel(s, panel, "^" + s.title(panel) + "$", target)
        s.wait_control(None, name=r"^Delete %d pictures from the camera after downloading them\? This cannot be "
                                  r"undone\.$" % len(PICTURES), role="label", timeout=60)
        s.press(s.wait_control(None, name="^Delete After Downloading$", role="push button"))

        # Every picture imported; the card empties as each one stands whole, and each is
        # judged once the card has given it up.
        judged = {}

        def misjudged():
            for name in PICTURES:
                if name not in judged and not os.path.exists(os.path.join(camera, name)):
                    judged[name] = wrong_import(os.path.join(target, name), os.path.join(kept, name),
                                                *PICTURES[name][2:])
                    if judged[name]:
                        return judged[name]
            return None
        wait_until(lambda: len(judged) == len(PICTURES), 120,
                   lambda: "the card to be emptied (it holds %r, the folder %r)" % (sorted(os.listdir(camera)),
                                                                                    sorted(os.listdir(target))),
                   interval=0.5, doomed=misjudged)
        assert sorted(n for n in os.listdir(target) if not n.startswith(".")) == sorted(PICTURES), \
            "the folder holds %r" % sorted(os.listdir(target))
        quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
