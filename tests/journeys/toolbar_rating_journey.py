"""The image window's toolbar: its Rating item opens the rating menu, and "3 Stars" (its
digit key) writes the rating into the photo's XMP, as ExifTool reads it."""

import os
import subprocess

from journey import Session, full_size, main, require_tools, wait_until


def exiftool(*args):
    return subprocess.run(["exiftool", "-s3", *args], capture_output=True, text=True, check=True).stdout.strip()


def journey():
    from PIL import Image
    require_tools("exiftool")
    side = 1200 if full_size() else 300
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "rated.jpg")
        Image.new("RGB", (side, side * 3 // 4), (200, 150, 60)).save(path, quality=90)
        assert exiftool("-XMP:Rating", path) == ""
        s.launch(path)
        win = s.wait_front_window(r"rated\.jpg")
        s.activate(win)
        button = s.wait_control(win, name="Rating")
        shown = len(s.app_windows())
        s.press(button)
        wait_until(lambda: len(s.app_windows()) > shown, 30, "the rating menu")
        # The menu's items answer their digit.
        s.run(["xdotool", "key", "3"])
        wait_until(lambda: exiftool("-XMP:Rating", path) == "3", 30, "the rating in the XMP")


if __name__ == "__main__":
    main(journey)
