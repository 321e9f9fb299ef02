"""A save's options window is answered before the file is locked.

The user opens a JPEG, inverts it and presses Ctrl+S: while the "JPEG" options window is
up, the program holds no lock on the photo (another program's non-blocking flock on it
succeeds), so a backup or sync tool never waits on the user's dialog. Another program then
takes the photo's lock while the window is still up; Return (OK) brings the note that the
photo is in use, the photo keeps its bytes and the window stays edited. Let go, Save writes
the inverted picture.
"""

import fcntl
import os

from journey import Held, Session, main, sha256, wait_saved, wait_until

IN_USE = r"(?s).*quay\.jpg\W* is in use by another program.*"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "quay.jpg")
        Image.new("RGB", (160, 120), (30, 90, 200)).save(picture, quality=90)
        before = sha256(picture)

        s.launch(picture)
        win = s.wait_window(r"^quay\.jpg")
        s.activate(win)
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"^quay\.jpg\b.*\*$")
        s.key(win, "ctrl+s")
        sheet = s.wait_window("^JPEG$", 30)
        # The options window is up: the photo is nobody's, so another program's lock is had
        # at once (and let go again).
        with open(picture, "rb") as f:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                raise AssertionError("the program holds the photo's lock while its JPEG options window is up")
            fcntl.flock(f, fcntl.LOCK_UN)
        # Another program takes the photo while the window is up: OK answers that the photo is
        # in use, and writes nothing.
        with Held(picture, 60):
            s.activate(sheet)
            s.key(sheet, "Return")
            note = wait_until(lambda: s.controls(None, name=IN_USE, role="label", limit=1), 30,
                              "the note that the photo is in use",
                              doomed=lambda: "the photo was written under another program's lock"
                              if sha256(picture) != before else None)
            print("held: %s" % note[0].get_name())
            assert sha256(picture) == before, "the photo was written under another program's lock"
            s.key(None, "Return")
            wait_until(lambda: not s.controls(None, name=IN_USE, role="label", limit=1), 10, "the note closed")
        assert s.title(win).endswith("*"), "the window no longer shows its unsaved edit: %r" % s.title(win)
        # Let go: the same Save writes the picture.
        since = os.stat(picture).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, picture, since)
        with Image.open(picture) as saved:
            red, green, blue = saved.convert("RGB").getpixel((80, 60))
        assert abs(red - 225) <= 8 and abs(green - 165) <= 8 and abs(blue - 55) <= 8, \
            "the saved picture is not the inverted one: %r" % ((red, green, blue),)


if __name__ == "__main__":
    main(journey)
