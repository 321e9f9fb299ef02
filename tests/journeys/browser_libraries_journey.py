"""An iPhoto library copied from a Mac, as its user meets it in the browser: the folder
tree's last entry "iPhoto" lists the library's four categories; its album "Trip", opened
from the file area, lists the pictures that exist of the ones it names (one is gone,
and one whose path leads out of the library is not shown)."""

import os
import plistlib

from gi.repository import GLib
from PIL import Image

from journey import Session, extents, is_showing, main, wait_until


def picture(path, colour):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.new("RGB", (320, 240), colour).save(path, quality=90)
    return path


def iphoto_library(home):
    library = os.path.join(home, "Pictures", "iPhoto Library")
    picture(os.path.join(library, "Masters", "beach.jpg"), (200, 180, 90))
    picture(os.path.join(library, "Masters", "dunes.jpg"), (180, 150, 60))
    picture(os.path.join(home, "private.jpg"), (10, 10, 10))
    images = {
        "1": {"ImagePath": "/Users/ann/Pictures/iPhoto Library/Masters/beach.jpg", "Caption": "Beach"},
        "2": {"ImagePath": "Masters/dunes.jpg", "Caption": "Dunes"},
        "3": {"ImagePath": "Masters/gone.jpg", "Caption": "Gone"},
        "4": {"ImagePath": "../../private.jpg", "Caption": "Private"},
    }
    albums = [{"AlbumName": "Photos", "Album Type": "Regular", "KeyList": ["1", "2"]},
              {"AlbumName": "Trip", "Album Type": "Regular", "KeyList": ["1", "2", "3", "4"]}]
    with open(os.path.join(library, "AlbumData.xml"), "wb") as f:
        plistlib.dump({"Master Image List": images, "List of Albums": albums, "List of Rolls": []}, f)


def journey():
    with Session(accessibility=True) as s:
        iphoto_library(s.home)
        # The start folder is in the home folder, whose place the tree lists near its top:
        # one in the temporary folder would open "/" down to it, a tree of hundreds of
        # rows that assistive tools could not address on a loaded machine.
        folder = os.path.join(s.home, "start")
        os.makedirs(folder)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^start$")

        def shown(name, role):
            # Rows and cells are made again as the views reload: one listed a moment ago
            # may be gone by the time it is asked about, and the next poll lists it anew.
            def find():
                try:
                    return next((c for c in s.controls(browser, name=name, role=role)
                                 if is_showing(c) and extents(c)[2] > 0), None)
                except GLib.Error:
                    return None
            return wait_until(find, 60, "a %s named %s on the screen" % (role, name), interval=0.3)

        def open_folder(name, caption):
            """Opens a folder shown in the file area (a double click on its cell)."""
            x, y, w, h = extents(shown(name, "list item"))
            s.click(x + w // 2, y + h // 2)
            s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
            s.wait_title(browser, "^%s$" % name, 60)
            s.wait_control(browser, name=caption, role="label", timeout=60)

        # The libraries are the tree's last entries, below the places (whose rows may
        # fill the tree): the tree takes the keys by a click on the start folder's row,
        # which it shows selected, and the last entry is reached with End.
        s.press(shown("start", "table cell"))
        s.key(browser, "End")
        s.wait_title(browser, "^iPhoto$", 60)
        s.wait_control(browser, name="4 items", role="label", timeout=60)  # LIBRARY, EVENTS, RECENT, ALBUMS
        open_folder("ALBUMS", "1 item")
        open_folder("Trip", "2 items")  # Beach and Dunes

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0


if __name__ == "__main__":
    main(journey)
