"""Damaged sources in a convert-and-modify run from the real window: a folder of good
JPEGs and three cut short. The run goes on past each damaged file, every good one is
converted (Pillow checks it), and at the end the window tells how many failed and which.
While that report stays open a script's conversion (ConvertIntoJPEG over the session bus)
is answered within 5 s and written: the report is no task that holds it up."""

import os
import time

from PIL import Image

from journey import Session, main, wait_until
from convert_run_journey import converted, open_convert_between, start_run

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"
GOOD = ["good_%02d" % i for i in range(12)]
DAMAGED = ["bad_a", "bad_b", "bad_c"]


def make_sources(folder):
    os.makedirs(folder)
    for i, name in enumerate(GOOD):
        Image.new("RGB", (320, 240), (10 * i, 120, 60)).save(os.path.join(folder, name + ".jpg"), quality=90)
    whole = open(os.path.join(folder, GOOD[0] + ".jpg"), "rb").read()
    for name in DAMAGED:
        # The header and a few bytes of the scan: the picture cannot be read.
        with open(os.path.join(folder, name + ".jpg"), "wb") as f:
            f.write(whole[: whole.index(b"\xff\xda") + 40])


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
        make_sources(src)
        os.makedirs(out)
        browser = open_convert_between(s, src, out)

        # A selection made while the chosen folder still loads is lost, and Convert with
        # nothing selected does nothing: select and convert until the run starts.
        start_run(s, browser, lambda: converted(out) or s.windows("^Conversion Report$"), timeout=60)
        report = s.wait_window("^Conversion Report$", 120)
        names = converted(out)
        assert names == sorted(n + ".jpg" for n in GOOD), names
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.format == "JPEG" and im.size == (320, 240), name
                im.load()
        # The report is text to select and copy: its summary counts the failures, and
        # each damaged file has its line.
        s.key(report, "ctrl+a", "ctrl+c")
        text = wait_until(lambda: s.run(["xclip", "-o", "-selection", "clipboard"], check=False).strip(),
                          10, "the report on the clipboard")
        lines = text.splitlines()
        assert lines[0] == "3 files could not be converted.", text
        for name in DAMAGED:
            assert sum(name + ".jpg" in line for line in lines[1:]) == 1, text
        assert not any("good_" in line for line in lines), text
        # The report left open holds up no script's conversion: it is no task.
        spare = os.path.join(s.work, "spare.png")
        Image.new("RGB", (64, 48), (200, 40, 40)).save(spare)
        started = time.monotonic()
        answer = s.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT, "--method",
                        NAME + ".ConvertIntoJPEG", "['file://%s']" % spare, "80"], timeout=30).strip()
        assert time.monotonic() - started < 5 and "int16 0" in answer, "a conversion beside the report: %s" % answer
        with Image.open(os.path.join(s.work, "spare.jpg")) as im:
            assert im.format == "JPEG" and im.size == (64, 48), (im.format, im.size)
        s.key(report, "Return")
        s.wait_no_window("^Conversion Report$")

if __name__ == "__main__":
    main(journey)
