"""The IPTC palette following the pointer: Metadata › IPTC Palette opens the palette for
the browser window; moving the pointer over a thumbnail shows that file's IPTC caption
(as ExifTool reads it from the file), moving on to another shows the other's. Choosing
the menu item again hides the palette."""

import os
import subprocess

from PIL import Image

from journey import Session, full_size, main, require_tools, text, wait_until
from browser_metadata_pane_journey import exiftool, thumbnail_centres


def journey():
    require_tools("exiftool")
    size = (1200, 900) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "captions")
        os.makedirs(folder)
        names, colours = [], []
        for i in range(3):
            colour = (200 - i * 70, 60 + i * 60, 40 + i * 50)
            name = os.path.join(folder, "C%02d.jpg" % i)
            Image.new("RGB", size, colour).save(name, quality=90)
            subprocess.run(["exiftool", "-q", "-overwrite_original",
                            "-IPTC:Caption-Abstract=Harbour view %d" % i, name], check=True)
            names.append(name)
            colours.append(colour)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^captions$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        marks = wait_until(lambda: (lambda m: m if None not in m else None)(
            thumbnail_centres(s.screenshot(os.path.join(shots, "screen.png")), box, colours)), 60, "the thumbnails")
        s.menu(browser, "Metadata", "IPTC Palette")
        palette = s.wait_window("^IPTC Info$")
        # The palette aside in the screen's lower right corner, clear of the thumbnails.
        s.run(["xdotool", "windowsize", "--sync", str(palette), "320", "380"])
        s.run(["xdotool", "windowmove", "--sync", str(palette), "1580", "680"])
        assert all(x < 1560 or y < 660 for x, y in marks), marks
        s.activate(browser)
        view = s.wait_control("^IPTC Info$", name="^IPTC Data$")
        for i in (0, 2, 1):
            caption = exiftool("-IPTC:Caption-Abstract", names[i])
            assert caption == "Harbour view %d" % i, caption
            x, y = marks[i]
            # Two steps inside the thumbnail: the pointer moves over it, as a user's does.
            s.run(["xdotool", "mousemove", "--sync", str(x - 5), str(y - 5), "mousemove", "--sync", str(x), str(y)])
            wait_until(lambda: caption in (text(view) or ""), 30, "the caption of %s in the palette" % names[i])
            for j in range(3):
                if j != i:
                    assert "Harbour view %d" % j not in text(view), "another file's caption is shown"

        s.menu(browser, "Metadata", "IPTC Palette")
        s.wait_no_window("^IPTC Info$")
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
