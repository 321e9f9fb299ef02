"""The image window's toolbar: its Rating item opens the rating menu, and "3 Stars" (its
digit key) writes the rating into the photo's XMP, as ExifTool reads it. While another
program holds the photo's lock (flock) the window goes on answering: a lock let go after
1 s has the next rating written then; one held for 20 s ends the write in a notice naming
the photo, its bytes as they were."""

import os
import re
import subprocess
import time

from journey import Held, Session, full_size, idle_before, main, require_tools, sha256, wait_until

NOTICE = r"(?s).*(rated\.jpg\W* is in use by another program|rating could not be written).*"
IN_USE = "in use by another program"


def exiftool(*args):
    return subprocess.run(["exiftool", "-s3", *args], capture_output=True, text=True, check=True).stdout.strip()


def rate(s, win, digit):
    button = s.wait_control(win, name="Rating")
    shown = len(s.app_windows())
    s.press(button)
    opened = lambda: len(s.app_windows()) > shown  # noqa: E731
    wait_until(opened, 30, "the rating menu", doomed=idle_before(s, opened, "the rating menu"))
    # The menu's items answer their digit.
    s.run(["xdotool", "key", digit])


def journey():
    from PIL import Image
    require_tools("exiftool")
    side = 1200 if full_size() else 300
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "rated.jpg")
        Image.new("RGB", (side, side * 3 // 4), (200, 150, 60)).save(path, quality=90)
        assert exiftool("-XMP:Rating", path) == ""
        app = s.launch(path)
        win = s.wait_front_window(r"rated\.jpg")
        s.activate(win)
        rate(s, win, "3")
        rated = lambda: exiftool("-XMP:Rating", path) == "3"  # noqa: E731
        wait_until(rated, 30, "the rating in the XMP", doomed=idle_before(s, rated, "the rating in the XMP"))

        def ended():
            return "the program ended (status %s)" % app.returncode if app.poll() is not None else None

        def settle(want, seconds):
            """Until the rating is want, or `seconds` have passed: every notice that comes
            meanwhile must name the photo, and is answered. The notices' texts."""
            said = []
            until = time.monotonic() + seconds
            while time.monotonic() < until and exiftool("-XMP:Rating", path) != want:
                assert ended() is None, ended()
                notice = s.control(name=NOTICE, role="label")
                if notice is not None:
                    text = notice.get_name()
                    said.append(text)
                    print("notice while the photo was held:", text)
                    s.key(notice, "Return")
                    wait_until(lambda: s.control(name=re.escape(text), role="label") is None, 10, "the notice %r to close" % text,
                               doomed=ended)
                time.sleep(0.2)
            return said

        # Held for 1 s: the window answers meanwhile; the rating is written once the lock
        # is let go, or refused as in use by another program, naming the photo.
        with Held(path, 1):
            asked = time.monotonic()
            rate(s, win, "4")
            assert s.control(win, name="Rating") is not None, "the window stopped answering while the photo was held"
            took = time.monotonic() - asked
            assert took < 10, "the window took %.1f s to answer while the photo was held" % took
            said = settle("4", 15)
        rating = exiftool("-XMP:Rating", path)
        assert rating == "4" or (said and all(IN_USE in t for t in said)), \
            "held for 1 s: rating %r, notices %s" % (rating, said)

        # Held for 20 s: the write gives up after its wait and says so, naming the photo;
        # its bytes are as they were.
        before = sha256(path)
        with Held(path, 20):
            rate(s, win, "5")
            said = settle("5", 12)
            assert sha256(path) == before, "the photo was written while another program held it"
        # The write's own wait is bounded (5 s): its failure is said well before the lock goes.
        assert any("could not be written" in t for t in said), \
            "held for 20 s: no failure of the write within 12 s (notices %s), the rating %r" % (
                said, exiftool("-XMP:Rating", path))
        assert exiftool("-XMP:Rating", path) == rating, "the rating of a held photo changed: %s" % said


if __name__ == "__main__":
    main(journey)
