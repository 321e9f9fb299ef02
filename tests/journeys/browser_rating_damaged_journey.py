"""Metadata > Rating > 3 stars over a selection of a sound photo and a JPEG cut to 30 %,
from the real browser: the photo's XMP says 3 (ExifTool), the cut file is left byte for
byte as it was (md5), and one notice names it and not the photo."""

import os
import subprocess

from PIL import Image

from browser_turn_damaged_journey import md5
from journey import Session, main, require_tools, wait_until
import photos

STARS = "\u2605\u2605\u2605"


def rating(path):
    return subprocess.run(["exiftool", "-s3", "-XMP-xmp:Rating", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "rated")
        os.makedirs(folder)
        photo, cut = os.path.join(folder, "photo.jpg"), os.path.join(folder, "cut.jpg")
        photos.marked_picture(320, 240, 1).save(photo, quality=90)
        Image.frombytes("RGB", (320, 240), bytes((i * 7919) % 251 for i in range(320 * 240 * 3))).save(cut, quality=90)
        with open(cut, "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[: len(data) * 3 // 10])
        kept = md5(cut)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^rated$")
        photos.select_all_for(s, browser, "Metadata", "Rating")
        s.menu(browser, "Metadata", "Rating", STARS)

        def wrong():
            """Why the rating's notice and result can no longer be right: the cut file was
            written (a rating must leave it as it was), or the program ended."""
            if md5(cut) != kept:
                return "cut.jpg was rewritten by the rating"
            return "the program ended (status %s)" % app.returncode if app.poll() is not None else None

        text = photos.one_notice_of_files_left(s, 30, wrong)
        assert "cut.jpg" in text, "cut.jpg is not named in: %s" % text
        assert "photo.jpg" not in text, "the rated photo is named as left: %s" % text
        wait_until(lambda: rating(photo) == "3", 20, "the photo's XMP rating 3 (it is %r)" % rating(photo),
                   doomed=wrong)
        assert md5(cut) == kept, "cut.jpg was rewritten by the rating"


if __name__ == "__main__":
    main(journey)
