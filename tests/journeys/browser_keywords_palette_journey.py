"""The keywords palette on a photo selected in the browser: at first start Metadata ›
Keywords Palette shows the default catalogue (five groups with their twelve keywords,
seventeen rows); ticking "Summer" writes it, a few seconds later in one go, into the
photo's IPTC Keywords and XMP dc:subject, as ExifTool reads them; the other photos stay
without keywords. A keyword ticked just before quitting is written at the quit."""

import os

from PIL import Image

from journey import Session, extents, full_size, main, require_tools, wait_until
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

        app = s.launch("-browser", folder)
        browser = s.wait_window("^holiday$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        centre = wait_until(lambda: thumbnail_centres(s.screenshot(os.path.join(shots, "screen.png")), box,
                                                      [(200, 60, 40)])[0], 60, "the first thumbnail")
        s.click(*centre)
        s.menu(browser, "Metadata", "Keywords Palette")
        s.wait_window(r"^Keywords \(17\)$")
        summer = s.wait_control(r"^Keywords \(17\)$", name="Summer")
        x, y, w, h = extents(summer)
        s.click(x + 10, y + h // 2)  # the row's checkbox
        wait_until(lambda: exiftool("-IPTC:Keywords", first) == "Summer", 30, "Summer in the IPTC keywords")
        assert exiftool("-XMP-dc:Subject", first) == "Summer"
        for other in names[1:]:
            assert exiftool("-IPTC:Keywords", other) == "", other
            assert exiftool("-XMP-dc:Subject", other) == "", other

        # A tick just before quitting is written at the quit.
        winter = s.control(r"^Keywords \(17\)$", name="Winter")
        x, y, w, h = extents(winter)
        s.click(x + 10, y + h // 2)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        assert exiftool("-IPTC:Keywords", first) == "Summer, Winter", exiftool("-IPTC:Keywords", first)


if __name__ == "__main__":
    main(journey)
