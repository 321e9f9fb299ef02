"""Image > Rotate Clockwise from the real browser over a JPEG of 648 x 488 with 4:2:0
chroma: its sides are multiples of 8 but not of its 16-pixel blocks (MCUs), so a lossless
turn would trim or shift its edge and the turn asks first ("JPEG Rotation"). Cancel leaves
the file byte for byte and the notice names its blocks; a file changed before the question came fails at once, naming how
it came back against Pillow's turn. Then OK turns it: on its side, at most the partial
block trimmed, its pixels Pillow's turn of the original's (no shifted edge strip)."""

import hashlib
import os

from PIL import Image, ImageChops

import photos
from journey import Session, is_enabled, main, wait_until

WIDTH, HEIGHT = 648, 488


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def difference_from_turn(original, path):
    """How the file at path differs from Pillow's clockwise turn of the original, over the
    part both hold: the largest sample difference and the sizes (None while unreadable)."""
    try:
        with Image.open(path) as im:
            got = im.convert("RGB")
    except (OSError, SyntaxError):
        return None
    want = original.transpose(Image.Transpose.ROTATE_270)
    # A trim drops the partial block at the far edge of the original: its left column
    # after the clockwise turn (the original's bottom rows).
    w, h = got.size
    want = want.crop((want.width - w, 0, want.width, h)) if w <= want.width and h <= want.height else None
    if want is None:
        return None, got.size
    return max(m for _, m in ImageChops.difference(want, got).getextrema()), got.size


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "grid")
        os.makedirs(folder)
        path = os.path.join(folder, "blocks.jpg")
        photos.marked_picture(WIDTH, HEIGHT, 3).save(path, quality=95, subsampling=2)
        with Image.open(path) as im:
            original = im.convert("RGB")
        before = md5(path)
        app = s.launch("-browser", folder)
        browser = s.wait_window("^grid$")
        photos.click_first_thumbnail(s, browser)

        def rotate_enabled():
            s.key(browser, "Escape")
            s.menu(browser, "Image")
            return is_enabled(s.wait_control(browser, name="Rotate Clockwise", role="menu item", menus=True))
        s.key_until(browser, "ctrl+a", rotate_enabled, "Rotate Clockwise enabled for the selection")
        s.key(browser, "Escape")

        asked = []

        def turned_unasked():
            if app.poll() is not None:
                return "the program ended"
            if md5(path) == before:
                return None
            return ("the JPEG off its 16-pixel blocks was turned %s: it came back as %s (largest difference "
                    "from Pillow's turn, size)" % ("after Cancel" if asked else "without the question",
                                                   difference_from_turn(original, path)))

        # Cancel first (the file must stay as it was, also through the second question),
        # then OK.
        for answer in ("Cancel", "OK"):
            s.menu(browser, "Image", "Rotate Clockwise")
            question = wait_until(lambda: s.windows("^JPEG Rotation$"), 30, "the JPEG Rotation question",
                                  doomed=turned_unasked)[0]
            asked.append(answer)
            s.press(s.wait_control(question, name=answer, role="push button"))
            wait_until(lambda: question not in s.app_windows(), 20, "the question closed",
                       doomed=turned_unasked if answer == "Cancel" else None)
            if answer == "Cancel":
                # The notice names the file left as it was and its blocks.
                dialog = wait_until(lambda: [w for w in s.app_windows() if "DIALOG" in s.window_type(w)], 30,
                                    "the notice of the file left as it was", doomed=turned_unasked)[0]
                labels = lambda: [c.get_name() or "" for c in s.controls(None, role="label")]
                said = wait_until(lambda: [n for n in labels() if "was not turned" in n], 30,
                                  lambda: "the notice naming the file not turned (it says %s)" % labels(),
                                  doomed=turned_unasked)[0]
                assert "blocks.jpg" in said and "(16 \u00D7 16)" in said, said
                s.key(dialog, "Return")
                wait_until(lambda: dialog not in s.app_windows(), 20, "the notice closed", doomed=turned_unasked)
        found = wait_until(lambda: (difference_from_turn(original, path) or (None, None))[1] in
                           ((HEIGHT, WIDTH), (HEIGHT - 8, WIDTH), (HEIGHT, WIDTH - 8), (HEIGHT - 8, WIDTH - 8)),
                           30, lambda: "the file on its side: %s" % (difference_from_turn(original, path),),
                           doomed=lambda: "the program ended" if app.poll() is not None else None)
        assert found
        largest, size = difference_from_turn(original, path)
        assert largest <= 12, "the turn is not Pillow's: its largest difference is %d (size %s)" % (largest, size)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
