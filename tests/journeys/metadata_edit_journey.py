"""The browser's EXIF editor and GPS position dialog on a Pillow JPEG: the capture date is
changed in the editor's table, the position typed into the dialog; ExifTool reads both
back from the file, and the picture's pixels stay as they were."""

import os
import subprocess

from PIL import Image, ImageChops

from journey import Session, main, replace_text, require_tools, wait_until
from photos import editor_loaded, editor_table, exif, picture_boxes, screen_drawn


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "one")
        os.makedirs(folder)
        path = os.path.join(folder, "pic.jpg")
        picture = Image.new("RGB", (320, 240), (90, 120, 200))
        picture.paste((255, 0, 0), (0, 0, 40, 30))
        picture.save(path, quality=92)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2020:01:02 03:04:05", path],
                       check=True)
        with Image.open(path) as im:
            pixels = im.convert("RGB")

        s.launch("-browser", folder)
        browser = s.wait_front_window("^one$", min_width=800)

        # EXIF > EXIF Editor...: the date's row found by typing its tag, its value retyped.
        # The picture's icon, where the screen shows it, is clicked once it is drawn.
        shot = os.path.join(s.dir, "browser.png")
        wait_until(lambda: screen_drawn(s, browser, shot), 60, "the picture's icon")
        x, y, _, _ = s.geometry(browser)
        left, top, right, bottom = picture_boxes(Image.open(shot))[0]
        s.click(x + (left + right) // 2, y + (top + bottom) // 2, keys_follow=True)
        s.key(browser, "alt+x", "e")
        dialog = s.wait_window("^Edit EXIF$", 60)
        wait_until(lambda: editor_loaded(s, dialog), 60, "the editor's tags")
        editor_table(s, dialog)
        s.type(dialog, "DateTimeOriginal")
        s.key(dialog, "Right", "Right", "F2", "ctrl+a")
        s.type(dialog, "2021:06:07 08:09:10")
        s.key(dialog, "Return")  # the value is entered
        s.press(s.wait_control("^Edit EXIF$", name="OK", role="push button"))
        s.wait_no_window("^Edit EXIF$")
        wait_until(lambda: exif(path, "DateTimeOriginal") == ["2021:06:07 08:09:10"], 30, "the new date")

        # GPS > Add or Edit GPS Position...: latitude north, longitude west.
        s.key(browser, "alt+g", "a")
        dialog = s.wait_window("^GPS Position$", 30)
        for field, value in (("Latitude:", "53.0751230"), ("Longitude:", "8.8071230")):
            replace_text(s, s.wait_control("^GPS Position$", name=field, role="spin button"), value,
                         window=dialog, expect=False)
        s.key(dialog, "Tab")
        s.press(s.wait_control("^GPS Position$", name="OK", role="push button"))
        s.wait_no_window("^GPS Position$")

        def position():
            values = exif(path, "GPSLatitude", "GPSLongitude")
            return len(values) == 2 and tuple(float(v) for v in values)
        lat, lon = wait_until(position, 30, "the position")
        assert abs(lat - 53.075123) < 1e-6 and abs(lon + 8.807123) < 1e-6, "position %s, %s" % (lat, lon)
        assert exif(path, "DateTimeOriginal") == ["2021:06:07 08:09:10"]
        with Image.open(path) as im:
            assert ImageChops.difference(im.convert("RGB"), pixels).getbbox() is None, "the pixels changed"


if __name__ == "__main__":
    main(journey)
