"""An import module that works on without calling back (the test module "Gradient
Scanner" with OD_ACQUIRE_HANG=1, which asks the host nothing for up to a minute): File >
Import > Gradient Scanner, and while it runs the picture's window still answers the
accessibility bus; the run's progress sheet comes with a Cancel button, the sheet goes
about a second after Cancel though the module works on, the user is told that nothing
more was imported, and no scanned image opens."""

import os
import time

from journey import Session, main, wait_until
from plugin_host_journey import install_fixtures


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (90, 120, 150)).save(source)
        os.environ["OD_ACQUIRE_HANG"] = "1"
        s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "File", "Import", "Gradient Scanner")
        sheet = s.wait_window(r"^Gradient Scanner$", 10)
        started = time.monotonic()
        frame = s.control(win, role="frame") or s.control(win)
        took = time.monotonic() - started
        assert frame is not None and took < 1.0, "the window did not answer the bus during the import (%.2f s)" % took
        cancel = s.wait_control(sheet, name="Cancel", role="push button", timeout=10)
        pressed = time.monotonic()
        s.press(cancel)
        s.wait_no_window(r"^Gradient Scanner$", 5)
        took = time.monotonic() - pressed
        print("the import's sheet went %.2f s after Cancel" % took)
        assert took < 1.5, "the sheet stayed %.2f s after Cancel" % took
        note = wait_until(lambda: [c for c in s.controls(None, role="label")
                                   if "did not stop when asked" in (c.get_name() or "")], 10,
                          "the note that the plug-in did not stop")
        assert "nothing more was imported" in note[0].get_name(), note[0].get_name()
        s.press(s.wait_control(None, name="OK", role="push button", timeout=10))
        assert not s.windows(r"^Scanned Image"), "a scanned image opened after the import was given up on"


if __name__ == "__main__":
    main(journey)
