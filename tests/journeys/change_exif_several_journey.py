"""Change EXIF over five photos from four cameras, as a user meets it: every photo selected
in the browser, EXIF > Change EXIF…, the dialog shows the first photo's values with every
switch off; the user types a new model (its switch comes on by the edit) and presses OK.
ExifTool's dump of each file's EXIF before and after differs in the model alone: the
makers, exposure times, f-numbers, ISO speeds, software and dates of the other cameras'
photos keep their own values."""

import json
import os
import re
import subprocess

from PIL import Image

import photos
from journey import (Session, idle_before, is_checked, main, press_shown_entry, replace_text, require_tools,
                     wait_until)

CAMERAS = [
    ("Canon", "EOS 5D", "1/125", 2.8, 100, "Firmware 1.1"),
    ("Nikon", "D750", "1/60", 4.0, 200, "Ver.1.10"),
    ("Sony", "ILCE-7", "1/250", 5.6, 400, "ILCE-7 v3.00"),
    ("Fujifilm", "X-T3", "1/30", 8.0, 800, "Digital Camera X-T3 Ver4.00"),
]
MODEL = "Z 9"


def dump(paths):
    out = subprocess.run(["exiftool", "-j", "-n", "-G1", "-EXIF:all", *paths],
                         check=True, capture_output=True, text=True).stdout
    by_file = {r["SourceFile"]: r for r in json.loads(out)}
    return [by_file[p] for p in paths]


def made_photos(folder):
    """Five photos (the fifth from the first camera again, at another speed), made by
    Pillow and tagged by ExifTool."""
    os.makedirs(folder)
    paths = []
    for i in range(5):
        make, model, exposure, fnumber, iso, software = CAMERAS[i % 4]
        path = os.path.join(folder, "P%03d.jpg" % i)
        Image.new("RGB", (320, 240), (30 + 40 * i, 120, 200 - 30 * i)).save(path, "JPEG", quality=85)
        iso = iso * 2 if i == 4 else iso
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=" + make, "-Model=" + model,
                        "-ExposureTime=" + exposure, "-FNumber=%g" % fnumber, "-ISO=%d" % iso,
                        "-Software=" + software, "-DateTimeOriginal=2023:0%d:1%d 12:3%d:00" % (i + 1, i, i),
                        path], check=True)
        paths.append(path)
    return paths


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "cameras")
        paths = made_photos(folder)
        before = dump(paths)
        assert len({r["IFD0:Make"] for r in before}) == 4, "the photos are not from four cameras"

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^cameras$", min_width=800)
        press_shown_entry(s, browser, os.path.basename(paths[0]), count=len(paths), keys_follow=True)
        s.key(browser, "ctrl+a")
        s.menu(browser, "EXIF", "Change EXIF…")
        dialog = s.wait_window("^Change EXIF$", 30)

        # Several files: the first photo's values are shown, every switch is off.
        model = s.wait_control(dialog, name="Model", role="text")
        for row in ("Maker", "Model", "Exposure time", "F-number", "ISO"):
            switch = s.wait_control(dialog, name=re.escape(row + " (use)"), role="check box")
            assert not is_checked(switch), "the %s switch is on before any edit" % row
        replace_text(s, model, MODEL, window=dialog, expect=False)
        model_switch = s.control(dialog, name=re.escape("Model (use)"), role="check box")
        wait_until(lambda: is_checked(model_switch), 10, "the model's switch on after the edit")
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        wait_until(lambda: all(r.get("IFD0:Model") == MODEL for r in dump(paths)), 120,
                   "the model %r in every file" % MODEL,
                   doomed=idle_before(s, lambda: all(r.get("IFD0:Model") == MODEL for r in dump(paths)),
                                      "the model %r in every file" % MODEL))
        after = dump(paths)
        for path, old, new in zip(paths, before, after):
            changed = sorted(k for k in set(old) | set(new) if old.get(k) != new.get(k))
            assert changed == ["IFD0:Model"], "%s: %s changed, not the model alone: %s" % (
                os.path.basename(path), changed, {k: (old.get(k), new.get(k)) for k in changed})

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
