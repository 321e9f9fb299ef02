"""A camera import turned by EXIF orientation (libgphoto2's "Directory Browse" driver over a
folder named by OD_GPHOTO_PORTS), with "delete after downloading" and "rotate by the EXIF
orientation" set. The card holds four 4:2:0 JPEGs of random pixels: Orientation 6 and 7,
each at 1,200 x 900 (900 rows are no whole number of 16-row blocks, so a lossless turn
would cut a strip) and at 1,200 x 896 (whole blocks). Import All, answered "Delete After
Downloading": every imported picture, as Pillow's ImageOps.exif_transpose shows it, has
the size and the pixels of the original as exif_transpose shows it (the lossless turn
differs from a decode-then-turn by the inverse DCT's rounding only, a few levels; a
mirror or a cut strip differs everywhere); the pictures turned have lost their tag, the
others keep it; the card lost them all, each imported whole."""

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
ROUNDING = 6  # levels: the inverse DCT's rounding after a turn of the coefficients


def upright(path):
    from PIL import Image, ImageOps
    with Image.open(path) as im:
        return numpy.asarray(ImageOps.exif_transpose(im).convert("RGB")).astype(int)


def orientation(path):
    from PIL import Image
    with Image.open(path) as im:
        return im.getexif().get(274, 1)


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

        # Every picture imported; the card empties as each one stands whole.
        wait_until(lambda: not [n for n in os.listdir(camera) if n.endswith(".jpg")], 120,
                   lambda: "the card to be emptied (it holds %r, the folder %r)" % (sorted(os.listdir(camera)),
                                                                                    sorted(os.listdir(target))),
                   interval=0.5)
        assert sorted(n for n in os.listdir(target) if not n.startswith(".")) == sorted(PICTURES), \
            "the folder holds %r" % sorted(os.listdir(target))
        for name, (w, h, tag, turned) in PICTURES.items():
            got, wanted = upright(os.path.join(target, name)), upright(os.path.join(kept, name))
            assert got.shape == wanted.shape, "%s arrived as %s, not %s" % (name, got.shape[1::-1],
                                                                             wanted.shape[1::-1])
            differing = int(numpy.abs(got - wanted).max())
            assert differing <= (ROUNDING if turned else 0), \
                "%s differs from the original turned upright by up to %d levels" % (name, differing)
            left = orientation(os.path.join(target, name))
            assert left == (1 if turned else tag), "%s has the orientation %d" % (name, left)
        quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
