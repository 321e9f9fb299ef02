"""Outputs whose names are taken, from the real convert-and-modify window: two sources
that map to one output (dup.jpg and dup.png to JPEG) ask once: Rename waits until the
name typed over the selected stem is free, a name with a "/" keeps it disabled, and the
free name writes both; a second run into the folder that holds the outputs asks once,
and "Rename All Automatically" writes every file under a free numbered name; a third,
answered for all with Skip, writes nothing and reports each skipped file; a fourth,
answered for all with Replace, replaces every output without another question. Nothing
of the run is dropped; Pillow checks every output."""

import os

from PIL import Image

from journey import Session, idle_before, is_enabled, main, wait_until
from journey import text as field_text
from convert_run_journey import choose_folder, converted, open_convert_window, start_run

NAMES = ["pic_%02d" % i for i in range(28)]


def make_sources(folder):
    os.makedirs(folder)
    for i, name in enumerate(NAMES):
        Image.new("RGB", (320, 240), (8 * i, 100, 150)).save(os.path.join(folder, name + ".jpg"))
    Image.new("RGB", (320, 240), (200, 30, 30)).save(os.path.join(folder, "dup.jpg"))
    Image.new("RGB", (320, 240), (30, 200, 30)).save(os.path.join(folder, "dup.png"))


def check_jpegs(folder, names):
    for name in names:
        with Image.open(os.path.join(folder, name)) as im:
            assert im.format == "JPEG" and im.size == (320, 240), name


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
        make_sources(src)
        os.makedirs(out)
        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)

        def run():
            choose_folder(s, browser, "From\u2026", src)
            choose_folder(s, browser, "To\u2026", out)
            written = len(converted(out))
            start_run(s, browser,
                      lambda: s.windows("^File Exists$") or s.windows("^Progress$") or len(converted(out)) != written)
            return s.wait_window("^File Exists$", 120)

        # The second "dup" meets the first one's output. The field holds the taken name
        # with its stem selected: typing replaces the stem. Rename stays disabled for a
        # taken name and for one that is not a single path part.
        question = run()
        rename = s.wait_control("^File Exists$", "Rename", "push button")
        assert not is_enabled(rename), "Rename enabled for the taken name"
        field = s.wait_control("^File Exists$", "New name", "text")
        s.type(question, "../dup_3")
        wait_until(lambda: field_text(field) == "../dup_3.jpg", 10, "the typed name in the field")
        assert not is_enabled(rename), "Rename enabled for a name with a slash"
        s.key(question, "Home", "Delete", "Delete", "Delete")
        wait_until(lambda: field_text(field) == "dup_3.jpg", 10, "the free name in the field")
        wait_until(lambda: is_enabled(rename), 10, "Rename enabled for a free name")
        s.press(rename)
        s.wait_no_window("^File Exists$")
        wait_until(lambda: len(converted(out)) == 30, 120, "30 outputs",
                   doomed=idle_before(s, lambda: len(converted(out)) == 30, "30 outputs"))
        names = converted(out)
        assert names == sorted([n + ".jpg" for n in NAMES] + ["dup.jpg", "dup_3.jpg"]), names
        check_jpegs(out, names)

        # Again into the same folder: one question, answered with Rename All.
        question = run()
        s.press(s.wait_control("^File Exists$", "Rename All Automatically", "push button"))
        s.wait_no_window("^File Exists$")
        wait_until(lambda: len(converted(out)) == 60, 120, "60 outputs",
                   doomed=idle_before(s, lambda: len(converted(out)) == 60, "60 outputs"))
        assert not s.windows("^File Exists$"), "asked again after an answer for all files"
        names = converted(out)
        renamed = sorted(set(names) - set([n + ".jpg" for n in NAMES] + ["dup.jpg", "dup_3.jpg"]))
        assert renamed == sorted([n + "_3.jpg" for n in NAMES] + ["dup_4.jpg", "dup_5.jpg"]), renamed
        check_jpegs(out, names)

        # A third time, answered for all with Skip: nothing is written, and the run ends
        # with a report that counts the skipped files and names each.
        question = run()
        s.press(s.wait_control("^File Exists$", "Apply to all files", "check box"))
        s.press(s.wait_control("^File Exists$", "Skip", "push button"))
        s.wait_no_window("^File Exists$")
        report = s.wait_window("^Conversion Report$", 120)
        assert len(converted(out)) == 60, "written after Skip: %d" % (len(converted(out)) - 60)
        s.key(report, "ctrl+a", "ctrl+c")
        text = wait_until(lambda: s.run(["xclip", "-o", "-selection", "clipboard"], check=False).strip(),
                          10, "the report on the clipboard")
        lines = text.splitlines()
        assert lines[0] == "30 files were skipped: their names are taken in the destination folder.", text
        skipped = sorted(line[len("Skipped: "):] for line in lines if line.startswith("Skipped: "))
        assert skipped == sorted([n + ".jpg" for n in NAMES] + ["dup.jpg", "dup.jpg"]), skipped
        s.key(report, "Return")
        s.wait_no_window("^Conversion Report$")

        # A fourth time, answered for all with Replace: every output is written again
        # over its old self, and nothing else asks.
        before = {n: os.stat(os.path.join(out, n)).st_mtime_ns for n in converted(out)}
        question = run()
        s.press(s.wait_control("^File Exists$", "Apply to all files", "check box"))
        s.press(s.wait_control("^File Exists$", "Replace", "push button"))
        s.wait_no_window("^File Exists$")
        targets = [n + ".jpg" for n in NAMES] + ["dup.jpg"]
        wait_until(lambda: all(os.stat(os.path.join(out, n)).st_mtime_ns != before[n] for n in targets)
                   or s.windows("^File Exists$"), 120, "every target replaced",
                   doomed=idle_before(s, lambda: all(os.stat(os.path.join(out, n)).st_mtime_ns != before[n]
                                                     for n in targets) or s.windows("^File Exists$"),
                                      "every target replaced"))
        assert not s.windows("^File Exists$"), "asked again after Replace for all files"
        assert len(converted(out)) == 60, converted(out)
        check_jpegs(out, targets)


if __name__ == "__main__":
    main(journey)
