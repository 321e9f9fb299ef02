"""Preferences > Slide Show > Export to Movie: the page's toolbar button and its row in the
outline are clicked, 5000 typed as the movie width shows 2000 once the field is left,
and OK stores 2000 (plistutil reads the preferences file), the height 1500 beside it.
The window opened again shows 2000, and File > Export Slide Show to Movie… over a
folder of pictures writes a movie whose frames ffprobe finds 2000 × 1500. The frame size
does not depend on the show's length: three pictures make the movie, at any build's size."""

import os
import subprocess

from journey import (Session, fill_folder_panel, main, require_tools, stored_preference, text,
                     type_into, wait_until)

KEY = "ODSlideShowExportMovieSizeWidth"


def open_movie_export(s, win):
    s.key(win, "ctrl+comma")
    # The window opens on the pane shown last: the first time the general page.
    prefs = s.wait_window("^(General|Slide Show)$")
    s.press(s.wait_control(prefs, name="Slide Show"))
    prefs = s.wait_window("^Slide Show$")
    s.press(s.wait_control(prefs, name="Export to Movie"))
    return prefs, s.wait_control(prefs, name="Width:", role="text")


def probed(movie):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                          "-of", "csv=p=0", movie], capture_output=True, text=True)
    return out.stdout.strip() if out.returncode == 0 else None


def journey():
    from PIL import Image
    require_tools("ffprobe")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "slide.png")
        Image.new("RGB", (64, 48), (160, 90, 40)).save(picture)
        folder = os.path.join(s.work, "slides")
        os.makedirs(folder)
        for i in range(3):
            Image.new("RGB", (64, 48), (i % 256, 90, 160)).save(os.path.join(folder, "slide%03d.png" % i))
        app = s.launch(picture)
        win = s.wait_window(r"slide\.png")

        prefs, width = open_movie_export(s, win)
        wait_until(lambda: text(width) == "640", 10, "the factory width 640")
        type_into(s, prefs, width, "5000")
        wait_until(lambda: text(width) == "2000", 10, "the width clamped to 2000")
        height = s.wait_control(prefs, name="Height:", role="text")
        type_into(s, prefs, height, "1500")
        wait_until(lambda: text(height) == "1500", 10, "the height 1500")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Slide Show$")
        wait_until(lambda: stored_preference(s, KEY) == 2000, 30, "%s 2000 in the preferences file" % KEY)

        prefs, width = open_movie_export(s, win)
        wait_until(lambda: text(width) == "2000", 10, "2000 shown again")
        s.press(s.wait_control(prefs, name="Cancel", role="push button"))
        s.wait_no_window("^Slide Show$")

        s.menu(win, "File", "Export Slide Show to Movie\u2026")
        panel = s.wait_window("Select a Folder", 30)
        fill_folder_panel(s, panel, "Select a Folder", folder)
        movie = os.path.join(s.work, "show.mov")
        save = s.wait_window("Save", 30)
        s.key(save, "ctrl+a")
        s.type(save, movie)
        s.key(save, "Return")
        wait_until(lambda: os.path.exists(movie) and probed(movie) == "2000,1500", 300,
                   "a movie of 2000 x 1500 frames")

        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"


if __name__ == "__main__":
    main(journey)
