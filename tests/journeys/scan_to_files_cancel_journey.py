"""Scan to Files over a slow SANE "test" backend (its reads held back by the backend's own
delay, OD_SANE_OPTIONS). A resolution and a right edge typed, then the mode changed from
Gray to Color: the fields keep what was typed and the file the scan writes has the size
scanimage gives with those settings (Pillow). A slow page: while it is read the program
answers the accessibility bus within a second each time and the window shows its
progress and a Cancel; Cancel stops the page within a second, and no file is written.
Another slow page, the window closed during it: the window goes within a second, and the
window opened again scans to the next free name, so that the folder holds only the two
whole scans."""

import os
import re
import subprocess
import time

from journey import Session, is_showing, labelled, main, require_tools, text, type_into, wait_until
from scan_pages_journey import set_preferences, use_test_backend

QUICK = 20     # dpi: a page of one of the backend's buffers
SLOW = 400     # dpi: a page of some 30 buffers, 200 ms apart (6 s)
RIGHT = 40     # mm


def scanimage_size(config, path, *options):
    env = dict(os.environ, SANE_CONFIG_DIR=config)
    env.pop("OD_SANE_OPTIONS", None)
    with open(path, "wb") as out:
        subprocess.run(["scanimage", "--device", "test:0", "--format=pnm"] + list(options), env=env, check=True,
                       stdout=out, stderr=subprocess.DEVNULL, timeout=30)
    from PIL import Image
    with Image.open(path) as im:
        return im.size


def journey():
    require_tools("scanimage")
    from PIL import Image
    with Session(accessibility=True) as s:
        config = use_test_backend(s)
        expected = scanimage_size(config, os.path.join(s.work, "expected.pnm"), "--mode", "Color", "--resolution",
                                  str(QUICK), "-x", str(RIGHT))
        os.environ["OD_SANE_OPTIONS"] = "read-delay=yes read-delay-duration=200000"
        downloads = os.path.join(s.home, "Pictures")
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)
        set_preferences(s, ODTWAINCommandTUsage=1)
        s.launch(picture)
        win = s.wait_window(r"^picture\.png")
        s.key(win, "ctrl+t")
        scanner = s.wait_window("^Scan to Files$")
        s.wait_control(scanner, name=re.escape("frontend-tester (test:0)"), role="list item")

        def typed(name, value):
            field = s.wait_control(scanner, name=name, role="spin button")
            type_into(s, scanner, field, str(value))
            wait_until(lambda: text(field).startswith(str(value)), 10, "the typed %s" % name)
            return field

        # Typed values stay across a change of mode, and the scan is made at them.
        resolution = typed("Resolution", QUICK)
        right = typed("Right", RIGHT)
        s.choose_clicked(labelled(s, scanner, "Mode:", "combo box"), "Color")
        assert text(resolution).startswith(str(QUICK)), "the mode change showed the resolution %r" % text(resolution)
        assert text(right).startswith(str(RIGHT)), "the mode change showed the right edge %r" % text(right)
        s.press(s.wait_control(scanner, name="Scan", role="push button"))
        first = os.path.join(downloads, "Scan 1.png")
        s.wait_window(r"^Scan 1\.png", timeout=60)
        with Image.open(first) as im:
            assert im.size == expected, "the scan is %s, not scanimage's %s at the typed settings" % (im.size,
                                                                                                       expected)

        def slow_page():
            typed("Resolution", SLOW)
            s.press(s.wait_control(scanner, name="Scan", role="push button"))
            return s.wait_control(scanner, name="Cancel", role="push button", timeout=20)

        # During the page the program answers at once; Cancel stops it and nothing is written.
        cancel = slow_page()
        for _ in range(3):
            started = time.monotonic()
            bar = s.control(scanner, name="Scan progress", role="progress bar")
            took = time.monotonic() - started
            assert bar is not None and is_showing(bar), "no progress bar while the page is read"
            assert took < 1.0, "an accessibility query took %.2f s during the page" % took
            time.sleep(0.3)
        value = bar.get_current_value()
        assert value is not None and value < 100, "the page was over before Cancel (%r %%)" % value
        started = time.monotonic()
        s.press(cancel)
        s.wait_control(scanner, name="^Scan cancelled; no file written$", role="label", timeout=5)
        took = time.monotonic() - started
        assert took < 1.5, "Cancel took %.2f s to stop the page" % took

        # The window closed during a page goes at once; the page writes nothing.
        slow_page()
        started = time.monotonic()
        s.key(scanner, "alt+F4")
        s.wait_no_window("^Scan to Files$", timeout=5)
        took = time.monotonic() - started
        assert took < 1.5, "the window took %.2f s to close during the page" % took
        s.menu(win, "File", "Import", "Scan to Files…")
        scanner = s.wait_window("^Scan to Files$")
        typed("Resolution", QUICK)
        s.press(s.wait_control(scanner, name="Scan", role="push button"))
        s.wait_window(r"^Scan 2\.png", timeout=60)
        written = sorted(os.listdir(downloads))
        assert written == ["Scan 1.png", "Scan 2.png"], "the folder holds %r" % written


if __name__ == "__main__":
    main(journey)
