"""Scans are never thrown away without a question: two pages scanned over SANE's "test"
backend open as "Scan 1" and "Scan 2" ("ScanlinkScanType" 2) and the photo they were
scanned from is closed. Scan 2 inverted by Adjust > Invert is still edited: Ctrl+W asks,
and Cancel keeps it. Image > Merge Scanned Pages (answered Merge, and Don't Save for the
inverted page, which lives on as a frame) makes "Scan 1" a film that is edited: Ctrl+Q
asks, and Cancel keeps it. Saved as a GIF, its frames are scanimage's page and that page
inverted, by Pillow."""

import io
import os

from journey import Session, is_showing, main, require_tools, save_as, scanimage_page, wait_until
from scan_pages_journey import RESOLUTION, scan_pages, set_preferences, use_test_backend


def question(s, what):
    """The save question of a document closing, with its buttons; a document whose window
    closed meanwhile was thrown away unasked, and the wait fails at once."""
    def closed():
        return None if s.windows(r"^%s\b" % what) else "%s closed without asking" % what
    label = s.wait_control(name=r"(?s)Do you want to save the changes.*%s.*" % what, role="label", doomed=closed)
    return label, s.wait_control(name="^Cancel$", role="push button")


def journey():
    require_tools("scanimage")
    from PIL import Image, ImageChops, ImageOps, ImageSequence
    with Session(accessibility=True) as s:
        config = use_test_backend(s)
        page = Image.open(io.BytesIO(scanimage_page(config, "test:0", RESOLUTION, os.path.join(config, "page.pnm"))))
        page = page.convert("RGB")
        photo = os.path.join(s.work, "photo.png")
        Image.new("RGB", page.size, (90, 120, 150)).save(photo)

        set_preferences(s, ScanlinkScanType=2)
        s.launch(photo)
        win = s.wait_window(r"^photo\.png")
        scan_pages(s, win, 2, choose=True)
        first = s.wait_window(r"^Scan 1\b.*\*$", timeout=30)
        second = s.wait_window(r"^Scan 2\b.*\*$", timeout=30)
        s.key(win, "ctrl+w")
        s.wait_no_window(r"^photo\.png")

        s.menu(second, "Adjust", "Invert")
        s.key(second, "ctrl+w")
        _, cancel = question(s, "Scan 2")
        s.press(cancel)
        wait_until(lambda: s.control(name="^Cancel$", role="push button") is None, 30, "the question to close")
        assert s.windows(r"^Scan 2\b.*\*$"), "the inverted scan closed after Cancel, or lost its mark"

        def merged_unasked():
            if not s.windows(r"^Scan 2( |\*|$)"):
                return "the merge ran without asking: Scan 2 closed"
            if s.control(name=r"(?s)Do you want to save the changes.*Scan 2.*", role="label") is not None:
                return "the merge ran without asking: Scan 2's save question shows"
            frames = s.control(first, name="Next Frame", role="push button")
            return "the merge ran without asking: Scan 1 is a film" if frames is not None and is_showing(frames) else None

        s.menu(first, "Image", "Merge Scanned Pages")
        s.press(s.wait_control(name="^Merge$", role="push button", doomed=merged_unasked))
        question(s, "Scan 2")
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        s.wait_no_window(r"^Scan 2( |\*|$)")
        s.wait_control(first, name="Next Frame", role="push button")
        s.wait_title(first, r"^Scan 1\b.*\*$")

        s.key(first, "ctrl+q")
        _, cancel = question(s, "Scan 1")
        s.press(cancel)
        wait_until(lambda: s.control(name="^Cancel$", role="push button") is None, 30, "the question to close")
        assert s.windows(r"^Scan 1\b.*\*$"), "the merged film closed after Cancel, or lost its mark"

        film = save_as(s, first, "film.gif")
        with Image.open(film) as gif:
            frames = [frame.convert("RGB") for frame in ImageSequence.Iterator(gif)]
        assert len(frames) == 2, "the film has %d frames, not 2" % len(frames)
        for index, expected in enumerate((page, ImageOps.invert(page))):
            assert frames[index].size == expected.size, "frame %d is %s, not %s" % (index, frames[index].size,
                                                                                    expected.size)
            worst = max(hi for _, hi in ImageChops.difference(frames[index], expected).getextrema())
            assert worst <= 2, "frame %d differs from scanimage's page by up to %d" % (index, worst)


if __name__ == "__main__":
    main(journey)
