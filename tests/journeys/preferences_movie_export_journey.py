"""Preferences > Slide Show > Export to Movie: the page's toolbar button and its row in the
outline are clicked, 5000 typed as the movie width shows 2000 once the field is left,
and OK stores 2000 (plistutil reads the preferences file). The window opened again
shows 2000."""

import os
import plistlib
import subprocess

from journey import Session, main, text, type_into, wait_until

KEY = "ODSlideShowExportMovieSizeWidth"


def stored(s, key):
    path = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    if not os.path.exists(path):
        return None
    out = subprocess.run(["plistutil", "-i", path, "-f", "xml"], capture_output=True, check=True).stdout
    return plistlib.loads(out).get(key)


def open_movie_export(s, win):
    s.key(win, "ctrl+comma")
    # The window opens on the pane shown last: the first time the general page.
    prefs = s.wait_window("^(General|Slide Show)$")
    s.press(s.wait_control(prefs, name="Slide Show"))
    prefs = s.wait_window("^Slide Show$")
    s.press(s.wait_control(prefs, name="Export to Movie"))
    return prefs, s.wait_control(prefs, name="Width:", role="text")


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "slide.png")
        Image.new("RGB", (64, 48), (160, 90, 40)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"slide\.png")

        prefs, width = open_movie_export(s, win)
        wait_until(lambda: text(width) == "640", 10, "the factory width 640")
        type_into(s, prefs, width, "5000")
        wait_until(lambda: text(width) == "2000", 10, "the width clamped to 2000")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Slide Show$")
        wait_until(lambda: stored(s, KEY) == 2000, 30, "%s 2000 in the preferences file" % KEY)

        prefs, width = open_movie_export(s, win)
        wait_until(lambda: text(width) == "2000", 10, "2000 shown again")
        s.press(s.wait_control(prefs, name="Cancel", role="push button"))
        s.wait_no_window("^Slide Show$")

        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"


if __name__ == "__main__":
    main(journey)
