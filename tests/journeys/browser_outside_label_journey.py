"""A label written by another program is shown without View › Refresh: the selected
photo's pane (Image tab) says "None"; `exiftool -XMP-xmp:Label=Yellow` (with a caption
and a keyword) on the file, and within 3 s the pane's label says "Yellow" (AT-SPI), as
exiftool reads it back; the IPTC tab then shows the new caption and keyword."""

import os
import subprocess
import time

from PIL import Image

from browser_preview_tabs_journey import pane_tabs, show_tab, tab_titles
from journey import TIME_FACTOR, Session, main, require_tools, text, wait_until

NAME = "w_06.jpg"


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "outside")
        os.makedirs(folder)
        photo = os.path.join(folder, NAME)
        Image.new("RGB", (400, 300), (60, 140, 200)).save(photo, quality=90)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^outside$")
        s.settled_geometry(browser)
        s.press(s.wait_control(browser, name="^%s$" % NAME.replace(".", r"\."), role="list item", timeout=60))
        if not pane_tabs(s, "^outside$"):
            s.press(s.wait_control(browser, name="Preview", role="check box"))
        wait_until(lambda: tab_titles(s, "^outside$"), 30, "the pane's tabs")
        s.press(s.wait_control(browser, name="Image", role="page tab"))

        def label_shown():
            combos = [c for c in s.controls(browser, role="combo box") if c.get_description() == "Label of " + NAME]
            return combos[0].get_name() if combos else None
        wait_until(lambda: label_shown() == "None", 30, lambda: "the label None (it says %r)" % label_shown())

        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP-xmp:Label=Yellow", "-XMP-dc:Description=Harbour",
                        "-XMP-dc:Subject=boats", photo], check=True)
        written = time.monotonic()
        wait_until(lambda: label_shown() == "Yellow", 3 * TIME_FACTOR,
                   lambda: "the label Yellow within 3 s of exiftool's write (it says %r)" % label_shown())
        print("label shown %.1f s after the write" % (time.monotonic() - written))
        read = subprocess.run(["exiftool", "-s3", "-XMP-xmp:Label", photo], capture_output=True, text=True,
                              check=True).stdout.strip()
        assert read == "Yellow", read
        show_tab(s, "^outside$", "IPTC", "i")
        s.press(s.wait_control(browser, name="IPTC", role="page tab"))
        iptc = s.wait_control(browser, name="IPTC of " + NAME.replace(".", r"\."))
        wait_until(lambda: all(w in (text(iptc) or "") for w in ("Harbour", "boats")), 10,
                   lambda: "the new caption and keyword in the IPTC tab (it shows %r)" % text(iptc))
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
