"""An iPhoto library copied from a Mac, as its user meets it in the browser: the folder
tree's last entry "iPhoto" lists the library's four categories; its album "Trip", opened
from the file area, lists the pictures that exist of the ones it names (one is gone,
and one whose path leads out of the library is not shown)."""

import os
import plistlib

from PIL import Image

import photos
from journey import Session, main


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
        # The libraries are the tree's last entries, below the places.
        app, browser = photos.browser_on_last_tree_entry(s, "^iPhoto$")
        s.wait_control(browser, name="4 items", role="label", timeout=60)  # LIBRARY, EVENTS, RECENT, ALBUMS
        photos.open_shown_folder(s, browser, "ALBUMS", "1 item")
        photos.open_shown_folder(s, browser, "Trip", "2 items")  # Beach and Dunes

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0


if __name__ == "__main__":
    main(journey)
