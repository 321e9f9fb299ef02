"""The side bar's favourites as a new user meets them: with the desktop's user folders
naming "Photos" as the pictures folder and "Clips" as the videos folder
(~/.config/user-dirs.dirs), the first browser window shows, without any placing of the
side bar's divider, the favourites Photos, Clips and the home folder below the folder
tree; a click on Photos shows that folder, whose items on the accessibility bus are the
files `ls` lists there."""

import os

from PIL import Image

import photos
from browser_favourites_journey import favourites, favourites_list
from browser_sort_journey import shown_order, stem
from journey import Session, extents, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Photos")
        clips = os.path.join(s.home, "Clips")
        for folder in (pictures, clips):
            os.makedirs(folder)
        for i in range(3):
            Image.new("RGB", (320, 240), (60 * i, 120, 200)).save(os.path.join(pictures, "beach_%d.jpg" % i))
        config = os.path.join(s.home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Photos"\nXDG_VIDEOS_DIR="$HOME/Clips"\n')
        start = os.path.join(s.work, "camera")
        photos.camera_folder(start, 2, (320, 240), distinct=2)

        app = s.launch("-browser", start)
        browser = s.wait_window("^camera$")
        home = os.path.basename(s.home)
        wait_until(lambda: favourites(s, browser) == ["Photos", "Clips", home], 60, "the user folders as favourites")
        found = favourites_list(s, browser)
        x, y, w, h = extents(found)
        assert w > 40 and h > 40, "the favourites are not shown (%dx%d)" % (w, h)
        row = found.get_child_at_index(0)
        rx, ry, rw, rh = extents(row)
        assert rh > 0 and y <= ry < y + h, "the Photos row is not in view"
        s.click(rx + rw // 2, ry + rh // 2)
        s.wait_title(browser, "^Photos$", 30)
        listed = sorted(stem(n) for n in os.listdir(pictures))
        wait_until(lambda: sorted(shown_order(s, browser)) == listed, 30, "the pictures of Photos")
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
