"""A program killed (SIGKILL on its own process) while a browser showed a folder starts
again on another picture: that picture's window opens, a note says the previous windows
were not restored, and the old browser does not come back. The note holds nothing up: a
script's ConvertIntoJPEG over the session bus is answered while it shows (Pillow reads the
copy). After that start ends with Quit, the next plain start reopens the windows it left,
as restoration always did."""

import os
import plistlib
import signal
import subprocess
import time

from PIL import Image

from journey import Session, main, require_tools, wait_until


NOTE = "Ordalith did not quit normally last time.*"
NAME = "com.quenbright.ordalith9"


def windows_store(s):
    return os.path.join(s.home, ".local", "state", "Ordalith", "Windows.plist")


def kept_text(s):
    """The kept windows' store as text (it is a property list); empty when there is none."""
    path = windows_store(s)
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        try:
            return repr(plistlib.load(f))
        except Exception:
            return ""


def convert_into_jpeg(s, path):
    """ConvertIntoJPEG over the session bus: the answer's text."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                             "--method", NAME + ".ConvertIntoJPEG", "['file://%s']" % path, "90"],
                            env=s.env(), capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, "ConvertIntoJPEG: %s" % result.stderr
    return result.stdout.strip()


def journey():
    require_tools("gdbus")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "shown")
        os.makedirs(folder)
        for i in range(3):
            Image.new("RGB", (200, 150), (30 + 60 * i, 120, 200)).save(os.path.join(folder, "p%d.png" % i))
        other = os.path.join(s.work, "other.png")
        Image.new("RGB", (240, 180), (200, 80, 40)).save(other)

        # A browser on the folder, whose state is kept for the next start as it shows.
        first = s.launch("-browser", folder)
        s.wait_window("^shown$")
        wait_until(lambda: folder in kept_text(s), 30, "the browser's kept state")
        os.kill(first.pid, signal.SIGKILL)
        assert s.wait_exit(first, 30) == -signal.SIGKILL

        second = s.launch(other)
        picture = s.wait_window("^other.png")
        s.wait_control(None, name=NOTE, role="label")
        # The note comes after restoration would have run: no browser of the folder is
        # open now, nor a moment later.
        until = time.monotonic() + 2
        while time.monotonic() < until:
            assert not s.windows("^shown$"), "the old browser was reopened"
            assert second.poll() is None, "the program ended with status %s" % second.returncode
            time.sleep(0.2)
        assert folder not in kept_text(s), "the old browser's state was kept"
        # While the note shows, a script is served, not turned away as by a modal window.
        answer = convert_into_jpeg(s, other)
        assert ", int16 0," in answer, "a script beside the note: %s" % answer
        with Image.open(os.path.join(s.work, "other.jpg")) as im:
            assert im.format == "JPEG" and im.size == (240, 180), "the script's copy: %s %s" % (im.format, im.size)
        assert s.controls(None, name=NOTE, role="label"), "the note went away by itself"
        s.press(s.wait_control(None, name="OK", role="push button"))
        wait_until(lambda: not s.controls(None, name=NOTE, role="label"), 30, "the note to close")
        s.key(picture, "ctrl+q")
        assert s.wait_exit(second, 60) == 0

        # That start ended cleanly: the next plain one restores again (the picture's
        # window) and has nothing to say about the last session.
        third = s.launch()
        again = s.wait_window("^other.png")
        # A note would be posted before the window's first events are handled.
        s.wait_control(again, name="Rotate Left")
        assert not s.controls(None, name=NOTE, role="label"), "a clean end was taken for a crash"
        s.key(again, "ctrl+q")
        assert s.wait_exit(third, 60) == 0


if __name__ == "__main__":
    main(journey)
