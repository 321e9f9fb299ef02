"""Image > Rotate Clockwise from the real browser over a photo, a link to it and two JPEGs
of 645 x 483 (sides no multiple of the 8-pixel blocks). The turn asks first ("JPEG
Rotation"; Apply to All, OK): both odd JPEGs come back on their side (Pillow), never left
byte for byte in silence. The photo and its link are one file, turned once (Pillow: on its
side, not upside down), and the one notice names the photo as taken once. A hard link of
the photo is the same file too. Edit > Undo gives the photo its bytes back (md5) with the
link still a link and the hard link still the photo's inode; Redo turns it once more from
the bytes it had, not twice."""

import hashlib
import os

from PIL import Image

import photos
from journey import Session, idle_before, idle_doom, is_checked, is_enabled, main, wait_until

ODD = ("odd1.jpg", "odd2.jpg")


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "turns")
        os.makedirs(folder)
        photo = os.path.join(folder, "photo.jpg")
        photos.marked_picture(320, 480, 1).save(photo, quality=90)
        os.symlink(photo, os.path.join(folder, "link.jpg"))
        hard = os.path.join(folder, "hard.jpg")
        os.link(photo, hard)
        original = md5(photo)
        for seed, name in enumerate(ODD, 2):
            photos.marked_picture(645, 483, seed).save(os.path.join(folder, name), quality=90)
        before = {name: md5(os.path.join(folder, name)) for name in ODD}
        app = s.launch("-browser", folder)
        browser = s.wait_window("^turns$")
        gone = lambda: "the program ended" if app.poll() is not None else None
        photos.click_first_thumbnail(s, browser)

        def rotate_enabled():
            s.key(browser, "Escape")
            s.menu(browser, "Image")
            return is_enabled(s.wait_control(browser, name="Rotate Clockwise", role="menu item", menus=True))
        s.key_until(browser, "ctrl+a", rotate_enabled, "Rotate Clockwise enabled for the selection")
        s.key(browser, "Escape")
        s.menu(browser, "Image", "Rotate Clockwise")

        # The question of the first odd JPEG, answered for all.
        question = s.wait_window("^JPEG Rotation$", 60)
        every = s.wait_control(question, name="Apply to All", role="check box")
        if not is_checked(every):
            s.press(every)
        wait_until(lambda: is_checked(every), 10, "Apply to All ticked")
        s.press(s.wait_control(question, name="OK", role="push button"))

        def sizes():
            out = {}
            for name in ODD + ("photo.jpg",):
                try:
                    with Image.open(os.path.join(folder, name)) as im:
                        im.load()
                        out[name] = im.size
                except (OSError, SyntaxError):
                    return None
            return out

        def all_turned():
            got = sizes()
            return got if got and got["photo.jpg"] == (480, 320) and all(
                got[n] in ((480, 645), (483, 645), (480, 640)) for n in ODD) else None
        wait_until(all_turned, 90, lambda: "every file turned: %s" % sizes(), doomed=gone)
        for name in ODD:
            assert md5(os.path.join(folder, name)) != before[name], "%s left as it was" % name

        def notices():
            return [c.get_name() for c in s.controls(None, role="label") if "taken once" in (c.get_name() or "")]
        def turned_again():
            got = sizes()
            if got and got["photo.jpg"] != (480, 320):
                return "the photo was turned again (now %s x %s): its link was taken as another file" % got["photo.jpg"]
            return gone()
        idle = idle_before(s, notices, "the notice naming the file taken once")
        found = wait_until(notices, 60, "the notice naming the file taken once",
                           doomed=lambda: turned_again() or idle())
        assert len(found) == 1, "more than one notice: %s" % found
        assert "photo.jpg" in found[0], found[0]
        for name in ODD:
            assert name not in found[0], found[0]
        # Turned once: on its side (twice would have stood it upright again, upside down).
        with Image.open(photo) as im:
            assert im.size == (480, 320), im.size
        notice = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
        assert len(notice) == 1, "dialogs: %s" % [s.title(w) for w in notice]
        s.key(notice[0], "Return")
        wait_until(lambda: notice[0] not in s.app_windows(), 20, "the notice closed", doomed=gone)
        turned = md5(photo)

        def one_file():
            st, hard_st = os.lstat(photo), os.lstat(hard)
            link = os.path.join(folder, "link.jpg")
            if not os.path.islink(link) or os.readlink(link) != photo:
                return "the link is no longer a link to the photo"
            if (st.st_ino, st.st_nlink) != (hard_st.st_ino, 2):
                return "the hard link was split from the photo"
            return None

        def undone():
            return md5(photo) == original and md5(hard) == original
        # Once Undo's work is over, bytes still the turned ones are final: the turned photo
        # was kept as its own original.
        still_turned = idle_doom(lambda: md5(photo) == turned and not undone(), lambda: (
            "Undo has finished and the photo is still the turned one (md5 %s): its turned bytes were kept "
            "as the original to give back" % md5(photo)), looks=3)
        s.key(browser, "ctrl+z")
        wait_until(undone, 60, lambda: "the photo undone (md5 %s, turned %s)" % (md5(photo), turned),
                   doomed=lambda: one_file() or gone() or still_turned())
        assert one_file() is None, one_file()
        s.key(browser, "ctrl+shift+z")
        wait_until(lambda: md5(photo) == turned, 60, "the photo turned once again by Redo",
                   doomed=lambda: one_file() or gone())
        assert one_file() is None, one_file()
        # The redo asks again for the odd JPEGs, then its own notice names the entries
        # taken once.
        question = s.wait_window("^JPEG Rotation$", 60)
        every = s.wait_control(question, name="Apply to All", role="check box")
        if not is_checked(every):
            s.press(every)
        wait_until(lambda: is_checked(every), 10, "Apply to All ticked")
        s.press(s.wait_control(question, name="OK", role="push button"))
        wait_until(lambda: "taken once" in " ".join(notices()), 60, "the redo's notice", doomed=gone)
        again = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
        assert len(again) == 1, "dialogs: %s" % [s.title(w) for w in again]
        s.key(again[0], "Return")
        wait_until(lambda: again[0] not in s.app_windows(), 20, "the redo's notice closed", doomed=gone)
        assert md5(photo) == turned, "the photo was turned again by Redo"
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
