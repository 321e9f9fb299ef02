"""The folder tree's context menu, as a user opens a neighbouring folder beside the one
being browsed: a right click on the folder "Pictures" in the tree and "Open in New
Browser" (the menu's first entry, chosen with its keys: the desktop's accessibility bus
does not list a pop-up menu's items) opens a second browser window on that folder,
while the first stays on its own."""

import os

import photos
from journey import Session, extents, is_showing, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        photos.camera_folder(folder, 4, (640, 480), distinct=2)
        s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        def on_screen(control):
            x, y, w, h = extents(control)
            return x >= 0 and y >= 0 and w > 0 and h > 0
        # The favourites below the tree list a "Pictures" too: the row is the tree's.
        row = wait_until(lambda: next((c for c in s.controls(browser, name="Pictures")
                                       if is_showing(c) and on_screen(c) and c.get_role_name() != "list item"),
                                      None),
                         30, "the folder tree's row of Pictures", interval=0.3)
        s.press(row, button=3)
        s.key(None, "Down", "Return")
        second = s.wait_window("^Pictures$", 60)
        assert second != browser
        assert s.windows("^camera$"), "the first browser left its folder"


if __name__ == "__main__":
    main(journey)
