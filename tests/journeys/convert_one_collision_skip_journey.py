"""Rename All and Skip over a folder of outputs, from the real convert-and-modify window.
The window shows "Convert and Modify", then the name of each folder chosen with From…
and To…. Of 300 photos converted to JPEG into a folder that already holds one of their
output names, the one question answered with "Rename All Automatically" renames only that
output: 300 new JPEGs (Pillow), one of them beside the old file under a numbered name, and
the old file as it was. Converted again, the first question comes within a second of the
press of Convert (it is settled from the names), and answered for all with Skip brings
the report within a second of the press (no source is decoded for an output that is
skipped), naming 300 skipped files, with nothing written. The same holds once the batch
has a function that works on the picture alone (Invert, added in the real add-function
dialog and the batch in use)."""

import os
import shutil
import time

from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, use_batch_as_png
from convert_run_journey import choose_folder, converted, open_convert_window, start_run
from journey import Session, TIME_FACTOR, full_size, idle_before, main, require_tools, wait_until

COUNT, SIZE = (300, (2400, 1600)) if full_size() else (40, (320, 240))
NAMES = ["pic_%03d" % i for i in range(COUNT)]
TAKEN = NAMES[7] + ".jpg"


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
        os.makedirs(src)
        os.makedirs(out)
        w, h = SIZE
        first = os.path.join(src, NAMES[0] + ".jpg")
        picture = Image.linear_gradient("L").resize(SIZE).convert("RGB")
        picture.paste((255, 0, 0), (0, 0, w // 8, h // 8))
        picture.save(first, quality=90)
        for name in NAMES[1:]:
            shutil.copyfile(first, os.path.join(src, name + ".jpg"))
        # The one taken name: a small picture of its own, which must stay as it is.
        Image.new("RGB", (40, 30), (0, 0, 255)).save(os.path.join(out, TAKEN))
        with open(os.path.join(out, TAKEN), "rb") as f:
            taken_bytes = f.read()

        s.launch("-browser", pictures)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        s.wait_title(browser, "^Convert and Modify$")
        choose_folder(s, browser, "From\u2026", src)
        s.wait_title(browser, "^src$")
        choose_folder(s, browser, "To\u2026", out)
        s.wait_title(browser, "^out$")

        def run():
            """The question of the run, and how long after the press of Convert it came."""
            written = len(converted(out))
            asked = []

            def begun():
                if s.windows("^File Exists$"):
                    asked.append(time.monotonic())
                    return True
                return s.windows("^Progress$") or len(converted(out)) != written
            pressed = start_run(s, browser, begun)
            question = s.wait_window("^File Exists$", 120)
            return question, (asked[0] if asked else time.monotonic()) - pressed

        # One output name is taken: one question, answered with Rename All.
        run()
        s.press(s.wait_control("^File Exists$", "Rename All Automatically", "push button"))
        s.wait_no_window("^File Exists$")
        wait_until(lambda: len(converted(out)) == COUNT + 1, 300, "%d outputs" % (COUNT + 1), interval=0.5,
                   doomed=idle_before(s, lambda: len(converted(out)) == COUNT + 1, "%d outputs" % (COUNT + 1)))
        names = converted(out)
        renamed = sorted(set(names) - {n + ".jpg" for n in NAMES})
        assert len(renamed) == 1 and renamed[0].startswith(NAMES[7] + "_") and renamed[0].endswith(".jpg"), \
            "%d renamed outputs: %r" % (len(renamed), renamed[:5])
        assert not s.windows("^File Exists$"), "asked again after Rename All"
        with open(os.path.join(out, TAKEN), "rb") as f:
            assert f.read() == taken_bytes, "the existing output was written over"
        for name in [n + ".jpg" for n in NAMES if n != NAMES[7]] + renamed:
            with Image.open(os.path.join(out, name)) as im:
                assert im.format == "JPEG" and im.size == SIZE, "%s: %s %s" % (name, im.format, im.size)

        def skip_all(batch):
            """Again: every output exists. Skip for all files ends the run at once."""
            before = {n: os.stat(os.path.join(out, n)).st_mtime_ns for n in converted(out)}
            # The first file's output exists: its question comes from the names, before any
            # picture is read, within a second of the press.
            question, asked = run()
            print("%s: the question came %.2f s after Convert" % (batch, asked))
            assert asked <= 1.0 * TIME_FACTOR, "%s: the first question came %.2f s after Convert" % (batch, asked)
            s.press(s.wait_control(question, "Apply to all files", "check box"))
            skip = s.wait_control(question, "Skip", "push button")
            pressed = time.monotonic()
            s.press(skip)
            report = s.wait_window("^Conversion Report$", 60)
            took = time.monotonic() - pressed
            print("%s: the report came %.2f s after Skip" % (batch, took))
            assert took <= 1.0 * TIME_FACTOR, "%s: the report came %.2f s after Skip" % (batch, took)
            s.key(report, "ctrl+a", "ctrl+c")
            text = wait_until(lambda: s.run(["xclip", "-o", "-selection", "clipboard"], check=False).strip(),
                              10, "the report on the clipboard")
            lines = text.splitlines()
            assert lines[0] == "%d files were skipped: their names are taken in the destination folder." % COUNT, \
                (batch, text)
            assert sum(1 for line in lines if line.startswith("Skipped: ")) == COUNT, (batch, text)
            after = {n: os.stat(os.path.join(out, n)).st_mtime_ns for n in converted(out)}
            assert after == before, "%s: written after Skip" % batch
            s.key(report, "Return")
            s.wait_no_window("^Conversion Report$")

        skip_all("no function")
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Invert")
        use_batch_as_png(s, browser, png=False)
        skip_all("Invert")

if __name__ == "__main__":
    main(journey)
