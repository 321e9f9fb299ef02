"""The browser's File Info for one photo steps through the folder: the user selects A,
chooses Metadata › Edit IPTC Data…, types a caption, goes to the next photo (B) with
Next, types another caption there and cancels. ExifTool then reads A's new caption from
A, and B's bytes are those it had (its hash), since Cancel leaves the file shown
unwritten."""

import os

from PIL import Image

from journey import Session, full_size, idle_before, main, require_tools, sha256, text, wait_until
from browser_metadata_pane_journey import exiftool, thumbnail_centres


def journey():
    require_tools("exiftool")
    size = (1200, 900) if full_size() else (300, 200)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "info")
        os.makedirs(folder)
        names = []
        for i in range(3):
            name = os.path.join(folder, "%s.jpg" % "ABC"[i])
            Image.new("RGB", size, (40, 90 + i * 30, 160)).save(name, quality=90)
            names.append(name)
        a, b = names[0], names[1]
        b_before = sha256(b)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^info$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        first = wait_until(lambda: thumbnail_centres(s.screenshot(os.path.join(shots, "screen.png")), box,
                                                     [(40, 90, 160)])[0], 60, "the first thumbnail")
        s.click(*first)
        s.menu(browser, "Metadata", "Edit IPTC Data\u2026")
        dialog = s.wait_window("^File Info$")
        caption = s.wait_control("^File Info$", name="Caption", role="text")
        s.press(caption, keys_follow=True)
        s.type(dialog, "Harbour at dawn")
        wait_until(lambda: text(caption) == "Harbour at dawn", 10, "the typed caption")
        s.press(s.wait_control("^File Info$", name="Next", role="push button"))
        # A was handed over when it was left; B shows its own (empty) caption.
        wait_until(lambda: exiftool("-IPTC:Caption-Abstract", a) == "Harbour at dawn", 30, "A's caption in A",
                   doomed=idle_before(s, lambda: exiftool("-IPTC:Caption-Abstract", a) == "Harbour at dawn",
                                      "A's caption in A"))
        wait_until(lambda: text(s.control("^File Info$", name="Caption", role="text")) == "", 10, "B's empty caption")
        s.press(s.control("^File Info$", name="Caption", role="text"), keys_follow=True)
        s.type(dialog, "Not kept")
        s.press(s.wait_control("^File Info$", name="Cancel", role="push button"))
        s.wait_no_window("^File Info$")
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        assert sha256(b) == b_before, "Cancel wrote the file shown last"
        assert exiftool("-IPTC:Caption-Abstract", a) == "Harbour at dawn"


if __name__ == "__main__":
    main(journey)
