"""Searching by criteria in the browser's search panel, as a user does: with a folder of
photos whose keywords and capture dates ExifTool set, Edit > Find… opens the panel, its +
button adds a row, and typing "beach" into it lists as "Items Found" exactly the photos
whose keywords hold the word; a second row, "Date Taken is within the last 2 weeks",
narrows them to those taken since. Each time the found files are read back by selecting
them all and copying them (xclip reads the clipboard's URI list) and compared with what
`exiftool -if` selects."""

import datetime
import os
import subprocess

from PIL import Image
from urllib.parse import unquote, urlparse

from journey import Session, full_size, is_showing, main, replace_text, require_tools, text, wait_until


def clipboard_paths(s):
    listed = s.run(["xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"], check=False)
    return sorted(unquote(urlparse(line.strip()).path) for line in listed.splitlines()
                  if line.strip() and not line.startswith("#"))


def exiftool_picks(folder, condition):
    picked = subprocess.run(["exiftool", "-r", "-q", "-q", "-if", condition, "-p", "$Directory/$FileName", folder],
                            capture_output=True, text=True).stdout
    return sorted(line.strip() for line in picked.splitlines() if line.strip())


def wait_found(s, browser, expected, timeout=60):
    """Items Found lists exactly the expected files: the panel counts them, and selecting
    all and copying puts their paths on the clipboard."""
    _, _, w, h = s.geometry(browser)
    s.wait_title(browser, "^Items Found$", 60)
    status = s.wait_control(browser, name="%d found" % len(expected), role="label", timeout=timeout)
    assert text(status) == "%d found" % len(expected), text(status)

    def copied():
        s.click(w // 2, h // 2, window=browser, keys_follow=True)  # the icon view takes the keys
        s.key(browser, "ctrl+a", "ctrl+c")
        return clipboard_paths(s) == expected
    wait_until(copied, 60, "the found files on the clipboard", interval=1.0)


def journey():
    require_tools("exiftool", "xclip")
    count = 48 if full_size() else 12
    now = datetime.datetime.now()
    recent = (now - datetime.timedelta(days=3)).strftime("%Y:%m:%d %H:%M:%S")
    old = (now - datetime.timedelta(days=40)).strftime("%Y:%m:%d %H:%M:%S")
    since = (now - datetime.timedelta(days=14)).strftime("%Y:%m:%d %H:%M:%S")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "album")
        os.makedirs(os.path.join(folder, "later"))
        args = os.path.join(s.work, "tags.args")
        with open(args, "w") as f:
            for i in range(count):
                name = os.path.join(folder, "later" if i % 2 else "", "P%03d.jpg" % i)
                Image.new("RGB", (160, 120), (30, 80 + (i * 5) % 160, 150)).save(name, quality=85)
                keywords = {0: "Beach;Sun", 1: "Sea", 2: "Mountains", 3: "Beach ball"}[i % 4]
                f.write("-sep\n;\n-IPTC:Keywords=%s\n-DateTimeOriginal=%s\n-overwrite_original\n%s\n-execute\n"
                        % (keywords, recent if i % 3 == 0 else old, name))
        subprocess.run(["exiftool", "-q", "-q", "-@", args], check=True, timeout=600, stdout=subprocess.DEVNULL)
        beach = exiftool_picks(folder, "$Keywords=~/beach/i")
        recent_beach = exiftool_picks(folder, "$Keywords=~/beach/i and $DateTimeOriginal ge '%s'" % since)
        assert beach and recent_beach and len(recent_beach) < len(beach), (beach, recent_beach)

        s.launch("-browser", folder)
        browser = s.wait_window("^album$")

        def found(expected):
            wait_found(s, browser, expected)

        def choose(combo, downs):
            # The keys wait for the pop-up's list: sent before it shows, they go to the
            # closed pop-up or the window behind it.
            s.open_popup(combo)
            s.key(None, *(["Down"] * downs), "Return")

        # A keyword row: the new row compares the keywords and takes the typed text.
        s.menu(browser, "Edit", "Find\u2026")
        s.press(s.wait_control(browser, name="Add Criteria", role="push button"))
        s.wait_control(browser, name="Criteria Text", role="text")
        s.type(browser, "beach")
        found(beach)

        # A second row on the capture date, within the last 2 weeks.
        s.press(s.wait_control(browser, name="Add Criteria", role="push button"))
        # A pop-up is named by its chosen item; the rows' hidden value controls are listed too.
        def shown(name, role):
            return [c for c in s.controls(browser, name=name, role=role) if is_showing(c)]
        keyword_rows = wait_until(lambda: len(shown("Keywords", "combo box")) == 2 and shown("Keywords", "combo box"),
                                  30, "the second row")
        choose(keyword_rows[1], 2)  # Keywords, Name, Date Taken
        number = wait_until(lambda: shown("Number", "spin button"), 30, "the number of units")[0]
        replace_text(s, number, "2", window=browser, expect=False)
        choose(wait_until(lambda: shown("days", "combo box"), 30, "the unit")[0], 1)  # days, weeks
        found(recent_beach)


if __name__ == "__main__":
    main(journey)
