"""The settings file made a link to a photo while the program runs (a user who pointed it
elsewhere, or a tool that did): when the program writes its settings at Quit, the photo
keeps its bytes and the link is replaced by a settings file of the program's own, a
property list."""

import os
import plistlib

from PIL import Image

from journey import Session, main, quit_doom, sha256, wait_until


def journey():
    with Session(accessibility=True) as s:
        photo = os.path.join(s.work, "photo.jpg")
        Image.new("RGB", (320, 240), (40, 120, 200)).save(photo, quality=90)
        before = sha256(photo)
        settings = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        picture = os.path.join(s.work, "plain.png")
        Image.new("RGB", (32, 24), (90, 90, 90)).save(picture)

        def overwritten():
            if sha256(photo) != before:
                return "the photo the settings file leads to was written over (%d bytes now)" % os.path.getsize(photo)
            return None

        app = s.launch(picture)
        win = s.wait_window(r"^plain\.png")
        # The settings file (the session wrote its first one) is made a link to the photo
        # while the program runs.
        assert os.path.isfile(settings), "the session wrote no settings file"
        os.symlink(photo, settings + ".link")
        os.replace(settings + ".link", settings)
        ended = quit_doom(s)
        s.key(win, "ctrl+q")
        wait_until(lambda: app.poll() is not None, 60, "the program's end after Quit",
                   doomed=lambda: overwritten() or ended())
        assert app.returncode == 0, "the program ended with status %d" % app.returncode
        assert not overwritten(), overwritten()
        assert not os.path.islink(settings), "the settings were not written (the link is still there)"
        with open(settings, "rb") as f:
            assert isinstance(plistlib.load(f), dict), "the settings file written is no property list"


if __name__ == "__main__":
    main(journey)
