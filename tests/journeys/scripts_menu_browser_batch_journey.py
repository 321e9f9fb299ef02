"""The Scripts menu of a browser window runs a saved batch on the files selected there: a
batch of the user's Actions folder that turns a picture 90 degrees clockwise, chosen with
two of three PNGs selected, leaves the two turned in "Converted Files" beside them (the
browser's quick conversion into a subfolder), as Pillow's own turn of each source, and
nothing of the third."""

import os

import numpy as np
from PIL import Image

import photos
from browser_card_exports_journey import caption_with
from journey import Session, keyed_batch, main, wait_progress, wait_until

NAMES = ("a.png", "b.png", "c.png")


def make_pictures(folder):
    """Three pictures that differ and whose turn shows: a gradient with a block in one
    corner, 96 x 64."""
    os.makedirs(folder)
    for i, name in enumerate(NAMES):
        y, x = np.mgrid[0:64, 0:96]
        rgb = np.stack([x * 2 + 20 * i, y * 3, np.full_like(x, 60 + 50 * i)], axis=-1).astype(np.uint8)
        rgb[4:20, 4:30] = (250, 250, 20)
        Image.fromarray(rgb, "RGB").save(os.path.join(folder, name))


def save_batch(actions, typed=True):
    """The saved batch "Turn Right": Rotate 90 degrees clockwise, of the file type the
    Actions folder lists (typed), or its bytes alone (a copy that lost its attributes)."""
    os.makedirs(actions)
    path = os.path.join(actions, "Turn Right")
    with open(path, "wb") as f:
        f.write(keyed_batch([dict(action=6, active=True, name="Rotate", controller="ODRotateBatchController",
                                  angle=0, otherAngle=0, errorCorrection=0, addOpacifier=0)]))
    if typed:
        os.setxattr(path, "user.com.apple.FinderInfo", b"AKTIODLT" + bytes(24))
    return path


def outputs(target):
    if not os.path.isdir(target):
        return {}
    return {os.path.splitext(n)[0]: os.path.join(target, n) for n in os.listdir(target) if not n.startswith(".")}


def whole(path):
    try:
        with Image.open(path) as im:
            im.load()
        return True
    except (OSError, SyntaxError):
        return False


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "turns")
        make_pictures(folder)
        save_batch(os.path.join(s.env()["XDG_DATA_HOME"], "Ordalith", "Actions"))
        target = os.path.join(folder, "Converted Files")

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^turns$", min_width=600)
        photos.click_first_thumbnail(s, browser, count=3)
        s.key(browser, "shift+Right")
        wait_until(lambda: caption_with(s, browser, r"\(#2\) selected of 3"), 30, "two of the three selected")
        s.menu(browser, "Scripts", "Turn Right")

        # Two pictures of 96 x 64 take the batch engine a moment: a reading that stays
        # still for 20 s means it ran nothing (or stopped short).
        made = wait_progress(lambda: {stem: whole(p) for stem, p in outputs(target).items()},
                             lambda found: len(found) >= 2 and all(found.values()), 60,
                             "two turned pictures in \"Converted Files\"",
                             doomed=lambda found: "c was converted, which was not selected" if "c" in found else None)
        made = outputs(target)
        assert sorted(made) == ["a", "b"], "the outputs are %s, for the selected a.png and b.png" % sorted(made)
        for stem, path in made.items():
            with Image.open(os.path.join(folder, stem + ".png")) as src, Image.open(path) as out:
                want = np.asarray(src.convert("RGB").transpose(Image.Transpose.ROTATE_270), dtype=int)
                got = np.asarray(out.convert("RGB"), dtype=int)
            assert got.shape == want.shape, "%s is %s, a clockwise turn is %s" % (
                os.path.basename(path), got.shape[1::-1], want.shape[1::-1])
            diff = np.abs(got - want).mean()
            assert diff < 4, "%s differs from Pillow's clockwise turn of %s.png by %.1f a sample" % (
                os.path.basename(path), stem, diff)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
