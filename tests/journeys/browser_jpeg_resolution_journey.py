"""Two EXIF file commands of the browser chosen by name, each checked with ExifTool:
Image > JPEG Resolution… on one photo of 3000 x 2000 shows its print size (pixels,
inches, centimetres) and follows a new resolution at once; 150 with the EXIF resolution
written too gives XResolution 150 in the file, the pixels untouched (Pillow).
Metadata > EXIF > Remove EXIF Tags… with Add Date and Time Tags keeps the date tags
and drops the camera's make and model."""

import json
import os
import re
import subprocess

from PIL import Image

import photos
from journey import Session, idle_before, is_checked, main, replace_text, require_tools, text, wait_until


def exif_tags(path):
    out = subprocess.run(["exiftool", "-j", "-n", "-G1", "-EXIF:all", "-JFIF:all", path], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)[0]


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "prints")
        os.makedirs(folder)
        photo = os.path.join(folder, "print.jpg")
        im = Image.new("RGB", (3000, 2000), (90, 140, 200))
        im.paste((250, 250, 0), (0, 0, 300, 200))
        exif = Image.Exif()
        exif[0x010F] = "Journeycam"
        exif[0x0110] = "JC-1"
        im.save(photo, "JPEG", quality=85, dpi=(300, 300), exif=exif.tobytes())
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2024:05:01 10:00:00",
                        "-XResolution=300", "-YResolution=300", "-ResolutionUnit=inches", photo], check=True)
        with Image.open(photo) as original:
            pixels = original.convert("RGB").tobytes()

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^prints$", min_width=800)
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")

        s.menu(browser, "Image", "JPEG Resolution…")
        dialog = s.wait_window("^JPEG Resolution$", 30)
        # The size texts are the labels' names.
        s.wait_control(dialog, name="10\\.00 x 6\\.67", timeout=10)
        s.wait_control(dialog, name="3000 x 2000", timeout=10)
        s.wait_control(dialog, name="25\\.40 x 16\\.93", timeout=10)
        field = s.wait_control(dialog, name="Resolution \\(pixels per inch\\)", role="spin button")
        replace_text(s, field, "150", window=dialog, expect=False)
        s.wait_control(dialog, name="20\\.00 x 13\\.33", timeout=10)
        s.wait_control(dialog, name="50\\.80 x 33\\.87", timeout=10)
        s.press(s.wait_control(dialog, name="Also write the EXIF and XMP resolution", role="check box"))
        # Seen on before OK: the file's EXIF is written only with it.
        wait_until(lambda: is_checked(s.control(dialog, name="Also write the EXIF and XMP resolution",
                                                role="check box")), 10, "the EXIF and XMP switch on")
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        wait_until(lambda: exif_tags(photo).get("IFD0:XResolution") == 150, 60, "XResolution 150 in the file",
                   doomed=idle_before(s, lambda: exif_tags(photo).get("IFD0:XResolution") == 150,
                                      "XResolution 150 in the file"))
        tags = exif_tags(photo)
        assert tags.get("JFIF:XResolution") == 150, tags
        with Image.open(photo) as changed:
            assert changed.convert("RGB").tobytes() == pixels, "the pixels changed"

        s.menu(browser, "EXIF", "Remove EXIF Tags…")
        dialog = s.wait_window("^Remove EXIF Tags$", 30)
        s.press(s.wait_control(dialog, name="Add Date and Time Tags", role="push button"))
        kept = s.wait_control(dialog, name="Keep these tags.*", role="text")
        wait_until(lambda: text(kept).endswith("0132 9003 9004 9290 9291 9292"), 10, "the date tags in the list")
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        wait_until(lambda: "IFD0:Model" not in exif_tags(photo), 60, "the model removed")
        tags = exif_tags(photo)
        assert tags.get("ExifIFD:DateTimeOriginal") == "2024:05:01 10:00:00", tags
        assert "IFD0:Make" not in tags, tags

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
