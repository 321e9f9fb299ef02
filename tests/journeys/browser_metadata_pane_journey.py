"""The browser's preview pane, as a user meets it: two selected photos show side by side
in each metadata section (the IPTC tab lists each one's caption); clicking the third
star of the first writes the rating that ExifTool reads back from the file; the summary
tab's Summary Items… button opens the chooser, where "EXIF: Model" is added: the
preferences file keeps the list (plistlib) and the summary shows the camera model at
once."""

import os
import plistlib
import subprocess

from PIL import Image

from journey import Session, extents, full_size, idle_before, main, require_tools, text, wait_until
from browser_preview_tabs_journey import open_pane, show_tab


def exiftool(*args):
    return subprocess.run(["exiftool", "-s3", *args], capture_output=True, text=True, check=True).stdout.strip()


def thumbnail_centres(path, window_box, colours):
    """The screen centres of the thumbnails painted in the colours (None for one not
    found), sampling every other pixel of the window."""
    x0, y0, w, h = window_box
    import numpy as np
    view = Image.open(path).convert("RGB").crop((x0, y0, x0 + w, y0 + h))
    # The left three quarters (the grid, not the pane), every second pixel of every second row.
    a = np.asarray(view, dtype=np.int16)[::2, :view.size[0] * 3 // 4:2]
    centres = []
    for colour in colours:
        ys, xs = np.nonzero((np.abs(a - np.array(colour, dtype=np.int16)) <= 12).all(axis=2))
        if len(xs) < 100:
            centres.append(None)
            continue
        centres.append((x0 + int(2 * xs.sum()) // len(xs), y0 + int(2 * ys.sum()) // len(ys)))
    return centres


def journey():
    require_tools("exiftool")
    size = (1600, 1200) if full_size() else (400, 300)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pane")
        os.makedirs(folder)
        names = []
        for i in range(3):
            picture = Image.new("RGB", size, (40, 90 + i * 30, 160))
            name = os.path.join(folder, "A%02d.jpg" % i)
            picture.save(name, quality=90)
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=Caption %d" % i,
                            "-EXIF:Make=Acme", "-EXIF:Model=TestCam %d" % i, name], check=True)
            names.append(name)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^pane$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        colours = [(40, 90 + i * 30, 160) for i in range(2)]
        marks = wait_until(lambda: (lambda m: m if None not in m else None)(
            thumbnail_centres(s.screenshot(os.path.join(shots, "screen.png")), box, colours)), 60, "two thumbnails")
        s.click(*marks[0], keys_follow=True)
        s.key(browser, "shift+Right")

        # The IPTC and Summary tabs, hidden at first, shown through the tab bar's menu; the
        # IPTC tab holds both files.
        open_pane(s, "^pane$")
        show_tab(s, "^pane$", "IPTC", "i")
        show_tab(s, "^pane$", "Summary", "s")
        s.press(s.wait_control("^pane$", name="IPTC", role="page tab"))
        for i in range(2):
            view = s.wait_control("^pane$", name="IPTC of A%02d.jpg" % i)
            wait_until(lambda: "Caption %d" % i in (text(view) or ""), 60, "the caption of A%02d in its column" % i)
        assert s.control("^pane$", name="IPTC of A02.jpg") is None, "the unselected file has a column"
        first, second = (s.control("^pane$", name="IPTC of A%02d.jpg" % i) for i in range(2))
        x1, x2 = extents(first)[0], extents(second)[0]
        assert x1 < x2, "the columns are not side by side"

        # The third star of the first file's rating.
        s.press(s.wait_control("^pane$", name="Image", role="page tab"))
        stars = s.wait_control("^pane$", name="Rating of A00.jpg")
        x, y, w, h = extents(stars)
        s.screenshot(os.path.join(shots, "before-rating.png"))
        s.click(x + w * 5 // 10, y + h // 2)
        wait_until(lambda: exiftool("-XMP:Rating", names[0]) == "3", 30, "the rating in the XMP",
                   doomed=idle_before(s, lambda: exiftool("-XMP:Rating", names[0]) == "3", "the rating in the XMP"))
        assert exiftool("-XMP:Rating", names[1]) == "", "the second file was rated too"

        # The chooser adds the model to the summary.
        s.press(s.wait_control("^pane$", name="Summary", role="page tab"))
        s.press(s.wait_control("^pane$", name="Summary Items\u2026", role="push button"))
        s.wait_window("^Metadata Items$")
        table = s.wait_control("^Metadata Items$", name="Available Items|avaliableTableView|", role="table")
        s.press(table)
        s.type(s.wait_window("^Metadata Items$"), "EXIF: Model")
        add = s.wait_control("^Metadata Items$", name="Add >>", role="push button")
        wait_until(lambda: "enabled" in [st.value_nick for st in add.get_state_set().get_states()]
                   if hasattr(add.get_state_set(), "get_states") else True, 10, "the Add button")
        s.press(add)
        s.press(s.wait_control("^Metadata Items$", name="OK", role="push button"))
        s.wait_no_window("^Metadata Items$")
        summary = s.wait_control("^pane$", name="Summary of A00.jpg")
        wait_until(lambda: "TestCam 0" in (text(summary) or ""), 60, "the model in the summary")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        with open(prefs, "rb") as f:
            kept = plistlib.load(f)
        assert kept.get("ODBrowserSummaryTabTags") == [272], kept.get("ODBrowserSummaryTabTags")


if __name__ == "__main__":
    main(journey)
