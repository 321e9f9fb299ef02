"""Image > Picture Package… from the real browser over a photo, a link to it, a JPEG and a
PNG cut short, a text named .jpg and an empty file. Only the photo joins the image list,
once; one notice names each of the others with its reason (the photo as reached by two
entries), and no other alert comes."""

import io
import os

from PIL import Image

import photos
from journey import Session, main, wait_until

LEFT = ("cut.jpg", "cut.png", "letter.jpg", "empty.jpg")


def cut(picture, fmt, part):
    data = io.BytesIO()
    picture.save(data, fmt)
    return data.getvalue()[:int(len(data.getvalue()) * part)]


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "kinds")
        os.makedirs(folder)
        photos.marked_picture(320, 480, 1).save(os.path.join(folder, "photo.jpg"), quality=90)
        os.symlink(os.path.join(folder, "photo.jpg"), os.path.join(folder, "link.jpg"))
        with open(os.path.join(folder, "cut.jpg"), "wb") as f:
            f.write(cut(photos.marked_picture(320, 480, 2), "JPEG", 0.4))
        with open(os.path.join(folder, "cut.png"), "wb") as f:
            f.write(cut(photos.marked_picture(320, 480, 3), "PNG", 0.5))
        with open(os.path.join(folder, "letter.jpg"), "w") as f:
            f.write("Dear reader,\n" * 200)
        open(os.path.join(folder, "empty.jpg"), "wb").close()

        app = s.launch("-browser", folder)
        browser = s.wait_window("^kinds$")
        gone = lambda: "the program ended" if app.poll() is not None else None
        # Rotate Clockwise is enabled once files are selected (the File menu holds a Picture
        # Package item of its own, which a look by name could meet first).
        photos.select_all_for(s, browser, "Image", "Rotate Clockwise")
        s.menu(browser, "Image", "Picture Package\u2026")
        s.wait_window("^Picture Package$")

        def notices():
            return [c.get_name() for c in s.controls(None, role="label") if "was skipped" in (c.get_name() or "")]
        found = wait_until(notices, 60, "the notice naming the files left out", doomed=gone)
        assert len(found) == 1, "more than one notice: %s" % found
        for name in LEFT:
            assert name in found[0], "%s not named: %s" % (name, found[0])
        assert "photo.jpg was reached by more than one selected entry" in found[0], found[0]
        images = s.wait_control("^Picture Package$", name="Images", role="list")
        assert images.get_child_count() == 1, "the list holds %d items" % images.get_child_count()
        dialogs = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
        assert len(dialogs) == 1, "dialogs: %s" % [s.title(w) for w in dialogs]
        s.key(dialogs[0], "Return")
        wait_until(lambda: dialogs[0] not in s.app_windows(), 20, "the notice closed", doomed=gone)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
