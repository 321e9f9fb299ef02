"""A Shotwell photo library, as its user meets it in the browser: the folder tree's last
entry "Media Library" lists the library, whose events are folders; the event "Lake trip",
opened from the file area, shows its four photos' thumbnails; one of them, copied with
Edit > Copy To… into a folder, arrives there whole (the same bytes, Pillow reads it at
its camera size); Go > Enclosing Folder shows the folder on disk that holds it, the
photo selected; another opened by a double click shows its name in its window's title."""

import filecmp
import os
import re
import sqlite3

from gi.repository import GLib
from PIL import Image

import photos
from journey import Session, fill_copy_to_panel, is_showing, main, wait_until

SIZE = (3000, 2000)


def shotwell_library(home, pictures):
    """Shotwell's database under the session's data folder: two events, the first with
    the first four pictures, the second with the other two."""
    folder = os.path.join(home, ".local", "share", "shotwell", "data")
    os.makedirs(folder)
    db = sqlite3.connect(os.path.join(folder, "photo.db"))
    db.executescript("""
        CREATE TABLE EventTable (id INTEGER PRIMARY KEY, name TEXT, primary_photo_id INTEGER,
                                 time_created INTEGER, primary_source_id TEXT, comment TEXT);
        CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER,
                                 height INTEGER, filesize INTEGER, timestamp INTEGER, exposure_time INTEGER,
                                 orientation INTEGER, original_orientation INTEGER, import_id INTEGER,
                                 event_id INTEGER, title TEXT, rating INTEGER DEFAULT 0);
    """)
    db.executemany("INSERT INTO EventTable (id, name) VALUES (?, ?)", [(1, "Lake trip"), (2, "Garden")])
    db.executemany(
        "INSERT INTO PhotoTable (id, filename, width, height, timestamp, exposure_time, event_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        [(i + 1, path, SIZE[0], SIZE[1], 1716000000, 1716000000 + 60 * i, 1 if i < 4 else 2)
         for i, path in enumerate(pictures)])
    db.commit()
    db.close()


def journey():
    with Session(accessibility=True) as s:
        camera = os.path.join(s.home, "Pictures", "Shotwell", "2024", "06")
        names = photos.camera_folder(camera, 6, SIZE, distinct=6)
        shotwell_library(s.home, [os.path.join(camera, n) for n in names])
        trip = names[:4]
        target = os.path.join(s.work, "copies")
        os.makedirs(target)
        # The media library is the tree's last entry (no photo application's library here).
        app, browser = photos.browser_on_last_tree_entry(s, "^Media Library$")

        def shown(name, role):
            return photos.shown_control(s, browser, name, role)

        s.wait_control(browser, name="^1 item$", role="label", timeout=60)  # the library itself
        photos.open_shown_folder(s, browser, "Shotwell", "2 items")  # its events
        photos.open_shown_folder(s, browser, "Lake trip", "4 items")

        # The event's photos, each a thumbnail of the file area named by its file.
        def thumbnails():
            try:
                return sorted(c.get_name() for c in s.controls(browser, role="list item")
                              if is_showing(c) and re.match(r"^IMG_\d+\.jpg$", c.get_name()))
            except GLib.Error:
                return None
        seen = []

        def listed():
            seen[:] = [thumbnails()]
            return seen[0] == trip
        try:
            wait_until(listed, 60, "the four photos of the event in the file area", interval=0.3)
        except TimeoutError:
            print("the file area lists", seen)
            raise

        # The first photo copied into a folder: the copy is the library's file.
        s.press(shown("^%s$" % re.escape(trip[0]), "list item"))
        s.menu(browser, "Edit", "Copy To\u2026")
        fill_copy_to_panel(s, target)
        copy = os.path.join(target, trip[0])
        wait_until(lambda: photos.pictures_whole(target, [trip[0]]), 120, "the photo copied into the folder")
        assert filecmp.cmp(copy, os.path.join(camera, trip[0]), shallow=False), "the copy differs from the photo"
        with Image.open(copy) as im:
            assert im.size == SIZE, im.size
        assert os.listdir(target) == [trip[0]], os.listdir(target)

        # Go > Enclosing Folder of the event's selected photo shows the folder on disk that
        # holds it, the photo selected there (the pane's image data names it); Back returns to
        # the event.
        s.menu(browser, "Go", "Enclosing Folder")
        s.wait_window("^%s$" % re.escape(os.path.basename(camera)), 30)
        wait_until(lambda: s.control(browser, name="Image Data of %s" % re.escape(trip[0])), 30,
                   "the photo selected in its folder (the pane's image data names it)")
        s.menu(browser, "Go", "Back")
        s.wait_window("^Lake trip$", 30)

        # The third photo opened from the event: its window is named by the file.
        photos.double_click(s, shown("^%s$" % re.escape(trip[2]), "list item"))
        image = s.wait_window(re.escape(trip[2]), 120)

        s.key(image, "ctrl+q")
        assert s.wait_exit(app, 120) == 0


if __name__ == "__main__":
    main(journey)
