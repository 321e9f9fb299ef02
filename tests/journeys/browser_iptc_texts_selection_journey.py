"""File > Export > IPTC Texts… from the real browser over everything in a folder: two
photos (one with IPTC keywords, written by ExifTool), a JPEG cut short, a text named .jpg,
a link to the first photo and a hard link of the second. metadata.txt, read by Python's
csv module, has one row for each photo and none for the others; the one notice names the
cut file and the text, and says that a file was taken once. A second run into the same
folder keeps the first report byte for byte and names its own, metadata_2.txt."""

import csv
import os
import subprocess

import photos
from journey import Session, fill_folder_panel, idle_before, main, require_tools, wait_until

PANEL = "^Select a Folder : Destination IPTC Export$"


def rows(path):
    """The report's rows as csv reads them (tab-separated, quoted), by file name; None while
    it is not there."""
    if not os.path.isfile(path):
        return None
    with open(path, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f, delimiter="\t", quotechar='"'))
    if not table:
        return None
    header = table[0]
    return [dict(zip(header, row)) for row in table[1:]]


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pics")
        os.makedirs(folder)
        first, second = os.path.join(folder, "a_sound.jpg"), os.path.join(folder, "b_sound.jpg")
        photos.marked_picture(320, 240, 1).save(first, quality=90)
        photos.marked_picture(320, 240, 2).save(second, quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Keywords=harbour", first], check=True)
        photos.marked_picture(320, 240, 3).save(os.path.join(folder, "c_cut.jpg"), quality=90)
        with open(os.path.join(folder, "c_cut.jpg"), "r+b") as f:
            f.truncate(os.path.getsize(f.name) // 2)
        with open(os.path.join(folder, "d_letter.jpg"), "w") as f:
            f.write("Dear reader,\n" * 50)
        os.symlink(first, os.path.join(folder, "e_link.jpg"))
        os.link(second, os.path.join(folder, "f_hard.jpg"))
        out = os.path.join(s.work, "out")
        os.makedirs(out)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^pics$")
        gone = lambda: "the program ended" if app.poll() is not None else None

        def notices(word):
            return [c.get_name() for c in s.controls(None, role="label") if word in (c.get_name() or "")]

        def export(report, word):
            s.activate(browser)
            s.menu(browser, "File", "Export", "IPTC Texts\u2026")
            fill_folder_panel(s, s.wait_window(PANEL, 30), PANEL, out)
            wait_until(lambda: rows(report), 60, "the rows of " + report, doomed=gone)
            idle = idle_before(s, lambda: notices(word), "the notice saying " + word)
            found = wait_until(lambda: notices(word), 60, "the notice saying " + word,
                               doomed=lambda: gone() or idle())
            dialogs = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
            assert len(dialogs) == 1, "dialogs: %s" % [s.title(w) for w in dialogs]
            s.key(dialogs[0], "Return")
            wait_until(lambda: dialogs[0] not in s.app_windows(), 20, "the notice closed", doomed=gone)
            return rows(report), found[0]

        # Every entry listed before Ctrl+A: a listing still under way selects fewer.
        photos.click_first_thumbnail(s, browser, count=2)
        s.key(browser, "ctrl+a")
        table, notice = export(os.path.join(out, "metadata.txt"), "taken once")
        names = sorted(row["filename"] for row in table)
        assert len(names) == 2 and names[0] in ("a_sound.jpg", "e_link.jpg") and \
            names[1] in ("b_sound.jpg", "f_hard.jpg"), "rows for %s, not one for each photo" % names
        keywords = [row["keywords"] for row in table if row["filename"] in ("a_sound.jpg", "e_link.jpg")]
        assert keywords == ["harbour"], "the first photo's keywords read %r" % keywords
        for name in ("c_cut.jpg", "d_letter.jpg"):
            assert name in notice, "%s not named in: %s" % (name, notice)
        with open(os.path.join(out, "metadata.txt"), "rb") as f:
            kept = f.read()

        # Again into the same folder: the first report stays, the second is named.
        table, notice = export(os.path.join(out, "metadata_2.txt"), "metadata_2.txt")
        assert len(table) == 2, "the second report has %d rows" % len(table)
        with open(os.path.join(out, "metadata.txt"), "rb") as f:
            assert f.read() == kept, "the first report was changed"
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
