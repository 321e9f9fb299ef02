"""A damaged DICOM file opened beside a picture: its decoder aborts on the file's one
JPEG fragment, which ends the decoder's process and not the program's. The user is told
(the report's text, read on the accessibility bus, names the file), and the picture's
window stays with its picture."""

import os
import re
import shutil

from PIL import Image

from journey import Session, main, text, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
DAMAGED = os.path.join(HERE, "..", "..", "testdata", "damaged", "jpeg-fragment.dcm")


def journey():
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "picture.png")
        im = Image.new("RGB", (64, 48), (40, 90, 160))
        im.putpixel((0, 0), (255, 0, 0))  # the marked corner
        im.save(picture)
        damaged = os.path.join(s.work, "broken.dcm")
        shutil.copyfile(DAMAGED, damaged)

        app = s.launch(picture, damaged)
        win = s.wait_window(r"^picture\.png")
        # The refusal is an alert of its own: a window of the program beside the picture's.
        wait_until(lambda: [w for w in s.app_windows() if w != win], 60, "the report of the damaged file")
        assert app.poll() is None, "the program ended (status %s)" % app.returncode
        # The reader's message may be followed by the document's own ("couldn't be
        # opened"): each report is confirmed until none is left.
        reports = []

        def report_text():
            # The report's labels, in the program's windows on the bus other than the
            # picture's (an alert there has no accessible name of its own).
            labels = s.controls(r"^(?!picture\.png)", role="label")
            return " ".join(t for t in (text(c) for c in labels) if t and t.strip())

        def reports_closed():
            others = [w for w in s.app_windows() if w != win]
            for alert in others:
                said = wait_until(report_text, 30, "the text of the report")
                if said not in reports:
                    reports.append(said)
                s.key(alert, "Return")
            return not others
        wait_until(reports_closed, 60, "the reports to close", interval=1.0)
        print("reports: %s" % reports)
        assert reports and re.search(r'"broken\.dcm".*JPEG.*could not be decoded', reports[0]), \
            "the first report does not tell of the file's undecodable JPEG data: %s" % reports
        assert app.poll() is None, "the program ended (status %s)" % app.returncode
        assert s.wait_window(r"^picture\.png", 30), "the picture's window is gone"

        # The picture's window still shows the picture: its colour fills a part of the window.
        def shows_picture():
            seen = Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")
            colours = seen.getcolors(seen.width * seen.height) or []
            return any(c == (40, 90, 160) and n >= 64 * 48 // 2 for n, c in colours)
        wait_until(shows_picture, 30, "the picture in its window")
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
