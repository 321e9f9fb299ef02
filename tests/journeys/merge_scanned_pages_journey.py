"""Image > Merge Scanned Pages with an unrelated, edited photo open: two pages scanned over
SANE's "test" backend open as windows ("ScanlinkScanType" 2) beside a photo inverted by
Adjust > Invert. The merge asks first and names the photo; Return (Cancel, the default)
leaves the three windows as they were and the photo a single picture. Asked again and
answered Merge, the photo becomes a film of three frames and the scans' windows close;
the film saved as a GIF holds, by Pillow, the inverted photo and the two black pages."""

import os

from journey import Session, is_showing, main, require_tools, save_as, wait_until
from scan_pages_journey import expected_page, scan_pages, set_preferences, use_test_backend

PHOTO = (200, 100, 50)
INVERTED = tuple(255 - v for v in PHOTO)


def journey():
    require_tools("scanimage")
    from PIL import Image, ImageSequence
    with Session(accessibility=True) as s:
        config = use_test_backend(s)
        width, height = expected_page(config)
        photo = os.path.join(s.work, "photo.png")
        # The photo is a page's size, so that every frame of the film is one size.
        Image.new("RGB", (width, height), PHOTO).save(photo)

        set_preferences(s, ScanlinkScanType=2)
        s.launch(photo)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"\*")
        scan_pages(s, win, 2, choose=True)
        scans = [s.wait_window(r"^%s( |\*|$)" % name, timeout=30) for name in ("Scan 1", "Scan 2")]

        def merged_unasked():
            """What shows the merge already done while its question is awaited: the scans'
            windows closed, or the photo a film."""
            gone = [name for name in ("Scan 1", "Scan 2") if not s.windows(r"^%s( |\*|$)" % name)]
            if gone:
                return "the merge ran without asking: %s closed" % " and ".join(gone)
            frames = s.control(win, name="Next Frame", role="push button")
            if frames is not None and is_showing(frames):
                return "the merge ran without asking: the photo is a film"
            return None

        def ask():
            s.menu(scans[0], "Image", "Merge Scanned Pages")
            return s.wait_control(name=r"(?s).*photo\.png.*", role="label", doomed=merged_unasked)

        # Cancel is the default: Return answers it.
        ask()
        s.key(s.wait_control(name="^Merge$", role="push button"), "Return")
        wait_until(lambda: s.control(name="^Merge$", role="push button") is None, 30, "the question to close")
        for pattern in (r"^photo\.png", r"^Scan 1( |\*|$)", r"^Scan 2( |\*|$)"):
            assert s.windows(pattern), "a window %s closed after Cancel" % pattern
        frames = s.control(win, name="Next Frame", role="push button")
        assert frames is None or not is_showing(frames), "Cancel made the photo a film"

        ask()
        s.press(s.wait_control(name="^Merge$", role="push button"))
        for name in ("Scan 1", "Scan 2"):
            s.wait_no_window(r"^%s( |\*|$)" % name)
        s.wait_control(win, name="Next Frame", role="push button")
        merged = save_as(s, win, "merged.gif")
        with Image.open(merged) as film:
            frames = [frame.convert("RGB") for frame in ImageSequence.Iterator(film)]
        assert len(frames) == 3, "the film has %d frames, not 3" % len(frames)
        for index, (frame, colour) in enumerate(zip(frames, (INVERTED, (0, 0, 0), (0, 0, 0)))):
            assert frame.size == (width, height), "frame %d is %s, not %dx%d" % (index, frame.size, width, height)
            extrema = frame.getextrema()
            assert all(abs(lo - c) <= 2 and abs(hi - c) <= 2 for (lo, hi), c in zip(extrema, colour)), \
                "frame %d spans %s, not %s" % (index, extrema, colour)


if __name__ == "__main__":
    main(journey)
