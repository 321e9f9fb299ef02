"""Image > Rotate Clockwise over a selection of a sound photo and four damaged files (a
JPEG cut to 30 %, a PNG and a TIFF cut to 55 %, a text named .jpg) from the real browser:
the photo is turned (Pillow sees it on its side), the four are left byte for byte as they
were (md5), and one notice names each of them; no other dialog opens."""

import hashlib
import os

from PIL import Image

from journey import Session, main, wait_until
import photos

DAMAGED = ("cut.jpg", "cut.png", "cut.tif", "letter.jpg")


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def make_folder(folder):
    os.makedirs(folder)
    photos.marked_picture(320, 480, 1).save(os.path.join(folder, "photo.jpg"), quality=90)
    for name, kind, part in (("cut.jpg", "JPEG", 0.30), ("cut.png", "PNG", 0.55), ("cut.tif", "TIFF", 0.55)):
        path = os.path.join(folder, name)
        picture = Image.frombytes("RGB", (320, 480), bytes((i * 7919) % 251 for i in range(320 * 480 * 3)))
        picture.save(path, kind)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[: int(len(data) * part)])
    with open(os.path.join(folder, "letter.jpg"), "w") as f:
        f.write("Dear reader,\n" * 200)


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "turns")
        make_folder(folder)
        photo = os.path.join(folder, "photo.jpg")
        before = {name: md5(os.path.join(folder, name)) for name in DAMAGED}
        app = s.launch("-browser", folder)
        browser = s.wait_window("^turns$")
        photos.select_all_for(s, browser, "Image", "Rotate Clockwise")
        s.menu(browser, "Image", "Rotate Clockwise")

        def turned():
            with Image.open(photo) as im:
                return im.size == (480, 320)
        def gone():
            """Why the turn's notice and result can no longer be right: a damaged file's
            bytes changed (a lossless turn must leave it as it was), or the program ended."""
            for name in DAMAGED:
                if md5(os.path.join(folder, name)) != before[name]:
                    return "%s was rewritten" % name
            return "the program ended" if app.poll() is not None else None

        text = photos.one_notice_of_files_left(s, 60, gone)
        for name in DAMAGED:
            assert name in text, "%s is not named in: %s" % (name, text)
        assert "photo.jpg" not in text, text
        shown = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
        assert len(shown) == 1, "dialogs: %s" % [s.title(w) for w in shown]
        notice = shown[0]
        wait_until(turned, 60, "the photo turned", doomed=gone)
        # The notice is the one dialog: no alert per file.
        dialogs = [w for w in s.app_windows() if w != notice and "DIALOG" in s.window_type(w)]
        assert not dialogs, "other dialogs: %s" % [s.title(w) for w in dialogs]
        for name in DAMAGED:
            assert md5(os.path.join(folder, name)) == before[name], "%s was rewritten" % name
        s.key(notice, "Return")
        wait_until(lambda: notice not in s.app_windows(), 20, "the notice closed", doomed=gone)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
