"""The keywords palette on a photo selected in the browser: at first start Metadata ›
Keywords Palette shows the default catalogue (five groups with their twelve keywords,
seventeen rows); ticking "Summer" on a photo whose XMP dc:subject holds "mountain" and
"snow" and whose IPTC Keywords hold "zebrafish" (as ExifTool wrote them; the palette's
Others group lists all three) writes it within a second into both places, each then holding all four keywords, as ExifTool
reads them; the other photos stay without keywords. A keyword ticked just before
quitting is written at the quit."""

import os
import subprocess
import time

from PIL import Image

from journey import TIME_FACTOR, Session, extents, full_size, idle_before, main, require_tools, wait_until
from browser_metadata_pane_journey import exiftool, thumbnail_centres


def journey():
    require_tools("exiftool")
    count = 30 if full_size() else 4
    size = (800, 600) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "holiday")
        os.makedirs(folder)
        names = []
        for i in range(count):
            name = os.path.join(folder, "P%03d.jpg" % i)
            colour = (200, 60, 40) if i == 0 else (40, 90 + (i * 5) % 150, 160)  # the first one stands out
            Image.new("RGB", size, colour).save(name, quality=90)
            names.append(name)
        first = names[0]
        # Tagged as cameras and other programs leave files: XMP keywords, then one more
        # in IPTC alone.
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP-dc:Subject=mountain",
                        "-XMP-dc:Subject=snow", first], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-P", "-IPTC:Keywords+=zebrafish", first],
                       check=True)
        with open(first, "rb") as f:
            assert b"Summer" not in f.read()

        app = s.launch("-browser", folder)
        browser = s.wait_window("^holiday$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        centre = wait_until(lambda: thumbnail_centres(s.screenshot(os.path.join(shots, "screen.png")), box,
                                                      [(200, 60, 40)])[0], 60, "the first thumbnail")
        s.click(*centre)
        s.menu(browser, "Metadata", "Keywords Palette")
        # The catalogue's seventeen rows and the Others group with the photo's keywords of
        # both places.
        palette = r"^Keywords \([0-9]+\)$"
        s.wait_window(palette)
        for keyword in ("mountain", "snow", "zebrafish"):
            s.wait_control(palette, name=keyword, timeout=30)
        summer = s.wait_control(palette, name="Summer")
        x, y, w, h = extents(summer)
        s.click(x + 10, y + h // 2)  # the row's checkbox
        ticked = time.monotonic()

        def written():
            with open(first, "rb") as f:
                return b"Summer" in f.read()
        wait_until(written, 30, "Summer in the file", interval=0.02,
                   doomed=idle_before(s, written, "Summer in the file"))
        took = time.monotonic() - ticked
        assert took <= 1.0 * TIME_FACTOR, "the tick took %.2f s to be written" % took
        everything = "mountain, snow, zebrafish, Summer"
        wait_until(lambda: exiftool("-IPTC:Keywords", first) == everything, 30, "Summer in the IPTC keywords")
        assert exiftool("-XMP-dc:Subject", first) == everything, exiftool("-XMP-dc:Subject", first)
        for other in names[1:]:
            assert exiftool("-IPTC:Keywords", other) == "", other
            assert exiftool("-XMP-dc:Subject", other) == "", other

        # A tick just before quitting is written at the quit.
        winter = s.control(palette, name="Winter")
        x, y, w, h = extents(winter)
        s.click(x + 10, y + h // 2, keys_follow=True)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        assert exiftool("-IPTC:Keywords", first) == everything + ", Winter", exiftool("-IPTC:Keywords", first)
        assert exiftool("-XMP-dc:Subject", first) == everything + ", Winter", exiftool("-XMP-dc:Subject", first)


if __name__ == "__main__":
    main(journey)
