"""The folder tree's context menu, as a user opens a neighbouring folder beside the one
being browsed: a right click on the folder "Pictures" in the tree and "Open in New
Browser" (the menu's first entry, chosen with its keys: the desktop's accessibility bus
does not list a pop-up menu's items) opens a second browser window on that folder,
while the first stays on its own. Before that, the user opens the folder "Other" by its
triangle, and folders come and go beside the browsed one: each change reads the tree
anew, and through all of them the browser keeps its folder (its title) and the tree its
open folders (the rows the tree's table lists on the accessibility bus: its cells are made
anew at each change, so the count is read, not the cells)."""

import os
import shutil
import time

import photos
from journey import Session, extents, is_showing, main, wait_progress, wait_until


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        photos.camera_folder(folder, 4, (640, 480), distinct=2)
        os.makedirs(os.path.join(s.home, "Other", "inner"))
        s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        def on_screen(control):
            x, y, w, h = extents(control)
            return x >= 0 and y >= 0 and w > 0 and h > 0
        def tree_rows():
            for tree in s.controls(browser, role="tree"):
                try:
                    if tree.get_name() != "Image Verification Folders":
                        return tree.get_table_iface().get_n_rows()
                except Exception:  # noqa: BLE001 - a tree read while it changes
                    pass
            return None
        # "/", home, Other, Pictures, camera and the media library: "Other" is opened by a
        # click on its triangle, in the indentation left of its row.
        def other():
            return next((c for c in s.controls(browser, name="Other", role="table cell")
                         if is_showing(c) and on_screen(c)), None)
        wait_until(other, 30, "the folder tree's row of Other", interval=0.3)
        # The tree's last entry, the media library, comes last: the rows are counted once
        # it is there.
        wait_until(lambda: s.controls(browser, name="Media Library", role="table cell"), 30,
                   "the folder tree's last entry", interval=0.3)
        closed = wait_until(tree_rows, 30, "the folder tree's rows", interval=0.3)
        # The row's place as the tree shows it at the click: the rows that came after it
        # may have made it anew.
        x, y, w, h = s.found_extents(other, 30, "the folder tree's row of Other")
        s.click(x - 8, y + h // 2)
        wait_until(lambda: tree_rows() == closed + 1, 30, "the opened folder's subfolder in the tree", interval=0.3)
        assert s.windows("^camera$"), "a click on a triangle moved the browser: %r" % (s.title(browser),)
        # Folders made and removed beside the browsed one, each change heard by the tree.
        pictures = os.path.join(s.home, "Pictures")
        for i in range(12):
            os.mkdir(os.path.join(pictures, "beside %d" % i))
            time.sleep(0.15)
            if i % 2:
                shutil.rmtree(os.path.join(pictures, "beside %d" % (i - 1)))
            time.sleep(0.15)
            assert s.windows("^camera$"), "the browser left its folder while the tree was read anew: %r" % (
                s.title(browser),)
        # The folders left beside camera show in the tree; "Other" stays open.
        left = len([name for name in os.listdir(pictures) if name.startswith("beside ")])
        wait_progress(tree_rows, lambda n: n == closed + 1 + left, 30,
                      "%d rows in the tree: the %d new folders' and the open folder's subfolder"
                      % (closed + 1 + left, left), stall=10)
        assert s.windows("^camera$"), "the browser left its folder: %r" % (s.title(browser),)
        # The favourites below the tree list a "Pictures" too: the row is the tree's.
        row = wait_until(lambda: next((c for c in s.controls(browser, name="Pictures")
                                       if is_showing(c) and on_screen(c) and c.get_role_name() != "list item"),
                                      None),
                         30, "the folder tree's row of Pictures", interval=0.3)
        # The keys wait for the context menu: sent before it shows, they would move the
        # tree's own selection.
        shown = set(s.app_windows())
        s.press_held(row, lambda: set(s.app_windows()) - shown, "the folder tree's context menu", 30, button=3)
        s.key(None, "Down", "Return")
        second = s.wait_window("^Pictures$", 60)
        assert second != browser
        assert s.windows("^camera$"), "the first browser left its folder"


if __name__ == "__main__":
    main(journey)
