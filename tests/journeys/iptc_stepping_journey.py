"""Editing the IPTC data of one photo after another, as a user captions a shoot: one
photo selected in the browser, Metadata > Edit IPTC Data… opens its dialog; a caption
typed, Next writes it and shows the next photo of the folder, whose caption typed and
OK write that one too. ExifTool reads each caption from its own file, and the photo
never shown keeps none."""

import os
import subprocess

import photos
from journey import Session, idle_before, main, require_tools, text, wait_until


def caption(path):
    return subprocess.run(["exiftool", "-s3", "-IPTC:Caption-Abstract", path],
                          capture_output=True, text=True).stdout.strip()


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, 3, (320, 240), distinct=3)
        paths = [os.path.join(folder, n) for n in names]

        s.launch("-browser", folder)
        browser = s.wait_window("^camera$")

        # The first photo's cell is the view's first; a click there selects it alone.
        photos.click_first_thumbnail(s, browser, len(names))
        s.menu(browser, "Metadata", "Edit IPTC Data\u2026")
        dialog = s.wait_window("^File Info$", 60)
        field = s.wait_control("^File Info$", name="Caption", role="text")
        s.press(field, keys_follow=True)
        s.type(dialog, "First light")
        wait_until(lambda: text(field) == "First light", 10, "the typed caption")
        s.press(s.wait_control("^File Info$", name="Next", role="push button"))

        # Next wrote the first photo and shows the second, whose caption is empty.
        first = lambda: caption(paths[0]) == "First light"  # noqa: E731
        wait_until(first, 60, "the first caption written", interval=0.5,
                   doomed=idle_before(s, first, "the first caption written"))
        wait_until(lambda: text(s.control("^File Info$", name="Caption", role="text")) == "", 10,
                   "the second photo's empty caption")
        s.press(s.control("^File Info$", name="Caption", role="text"), keys_follow=True)
        s.type(dialog, "Second light")
        s.press(s.wait_control("^File Info$", name="OK", role="push button"))
        s.wait_no_window("^File Info$")
        second = lambda: caption(paths[1]) == "Second light"  # noqa: E731
        wait_until(second, 60, "the second caption written", interval=0.5,
                   doomed=idle_before(s, second, "the second caption written"))
        assert caption(paths[0]) == "First light"
        assert caption(paths[2]) == "", caption(paths[2])


if __name__ == "__main__":
    main(journey)
