"""A slow scan over SANE's "test" backend, its reads held back by the backend's own delay
(the device opened with "read-delay", OD_SANE_OPTIONS): while the page is read the
program answers the accessibility bus within a second each time and the scanner's
window shows the page's progress and a Cancel button; Cancel stops the page within a
second ("Page cancelled"), and after Done no file was written and no save panel came.
A second slow page is stopped by Escape, which closes the window. A short page then
scanned and Done gives the save panel, whose Cancel asks whether to discard the page;
"Don't Discard" opens it as a picture, black and of the backend's size (Pillow)."""

import os
import time

from journey import Session, is_showing, main, require_tools, save_as, text, type_into, wait_until
from scan_pages_journey import expected_page, set_preferences, use_test_backend

SLOW = 400     # dpi: a page of some 30 of the backend's buffers, 200 ms apart (6 s)
QUICK = 10     # dpi: a page of one buffer


def files_under(*folders):
    found = set()
    for folder in folders:
        for root, _, names in os.walk(folder):
            found.update(os.path.join(root, n) for n in names)
    return found


def journey():
    require_tools("scanimage")
    from PIL import Image
    with Session(accessibility=True) as s:
        config = use_test_backend(s)
        quick = expected_page(config, QUICK)
        os.environ["OD_SANE_OPTIONS"] = "read-delay=yes read-delay-duration=200000"
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)
        set_preferences(s, ScanlinkScanType=0, ScanlinkDataSource="test:0")
        s.launch(picture)
        win = s.wait_window(r"^picture\.png")

        def open_scanner(resolution):
            s.menu(win, "File", "Import", "Acquire from Scanner…")
            scanner = s.wait_window("^frontend-tester$")
            field = s.wait_control(scanner, name="Resolution", role="spin button")
            type_into(s, scanner, field, str(resolution))
            wait_until(lambda: text(field).startswith(str(resolution)), 10, "the typed resolution")
            return scanner

        def start_slow_page(scanner):
            s.press(s.wait_control(scanner, name="Scan", role="push button"))
            return s.wait_control(scanner, name="Cancel", role="push button", timeout=20)

        before = files_under(s.work, s.home)
        scanner = open_scanner(SLOW)
        cancel = start_slow_page(scanner)
        # During the page the program answers at once.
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
        s.wait_control(scanner, name="Page cancelled; 0 pages scanned", role="label", timeout=5)
        took = time.monotonic() - started
        assert took < 1.5, "Cancel took %.2f s to stop the page" % took
        s.press(s.wait_control(scanner, name="Done", role="push button"))
        s.wait_no_window("^frontend-tester$")
        assert not s.windows("^Save Scanned Pages$"), "the save panel came for a cancelled page"
        written = files_under(s.work, s.home) - before
        assert not [f for f in written if not f.endswith((".plist", ".lock"))], "files written: %r" % sorted(written)

        # Escape during a page closes the window and stops the page.
        scanner = open_scanner(SLOW)
        start_slow_page(scanner)
        s.key(scanner, "Escape")
        s.wait_no_window("^frontend-tester$", timeout=5)
        assert not s.windows("^Save Scanned Pages$"), "the save panel came after Escape"

        # A whole page, the save panel cancelled: the question, and the page kept as a picture.
        scanner = open_scanner(QUICK)
        s.press(s.wait_control(scanner, name="Scan", role="push button"))
        s.wait_control(scanner, name="1 page scanned", role="label", timeout=60)
        s.press(s.wait_control(scanner, name="Done", role="push button"))
        panel = s.wait_window("^Save Scanned Pages$")
        s.key(panel, "Escape")
        s.wait_control(None, name="^Discard the scanned page\\?$", role="label")
        s.press(s.wait_control(None, name="^Don't Discard$", role="push button"))
        page = s.wait_window(r"^Scan [0-9]+( |\*|$)", timeout=30)
        kept = Image.open(save_as(s, page, os.path.join(s.work, "kept.png"))).convert("L")
        assert kept.size == quick, "the kept page is %s, not %s" % (kept.size, quick)
        assert kept.getextrema() == (0, 0), "the kept page is not the backend's black: %s" % (kept.getextrema(),)


if __name__ == "__main__":
    main(journey)
