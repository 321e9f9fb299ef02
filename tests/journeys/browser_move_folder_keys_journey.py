"""The move-folder keys in the browser: with a move folder stored for the third slot in
the preferences file, Ctrl+3 on five selected photos moves them into that folder (ls),
and Edit > Undo brings them back; Ctrl+1 and Ctrl+5, whose slots hold no folder, move
nothing and say how to define one. File > New Folder with Selection… then names a new folder with
the selection's common name start and moves the selection into it; its OK stays
disabled for a name with a slash."""

import os

from PIL import Image

import photos
from browser_rating_journey import yellow_box
from journey import Session, full_size, is_enabled, main, text, wait_until


def journey():
    count = 300 if full_size() else 40
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "shoot")
        keep = os.path.join(s.home, "Pictures", "keep")
        os.makedirs(folder)
        os.makedirs(keep)
        names = ["IMG_%04d.jpg" % i for i in range(count)]
        for i, name in enumerate(names):
            picture = Image.new("RGB", (320, 240), (40, 90 + i % 100, 160))
            if i == 0:
                picture.paste((250, 250, 0), (0, 0, 60, 45))  # marks the first cell
            picture.save(os.path.join(folder, name), quality=80)

        # The move folder is stored in the preferences file as the preferences window
        # keeps it (slot 2 is Ctrl+3).
        photos.store_move_folders(s, folder, "^shoot$", {2: keep})

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^shoot$", min_width=800)
        box = s.geometry(browser)
        shot = os.path.join(s.dir, "screen.png")
        mark = wait_until(lambda: yellow_box(s.screenshot(shot), box), 60, "the first thumbnail")
        s.click(mark[0], mark[1], keys_follow=True)
        s.key(browser, "shift+Right", "shift+Right", "shift+Right", "shift+Right")
        moved = names[:5]
        s.key(browser, "ctrl+3")
        wait_until(lambda: sorted(os.listdir(keep)) == moved, 60, "five photos in the move folder")
        assert sorted(os.listdir(folder)) == names[5:], "the photos were not moved out"

        s.menu(browser, "Edit")
        undo = s.wait_control(browser, name="Undo.*", role="menu item", menus=True)
        assert is_enabled(undo), "Undo is disabled after the move"
        s.press(undo)
        wait_until(lambda: os.listdir(keep) == [] and sorted(os.listdir(folder)) == names, 60,
                   "the photos back in their folder")

        # Slots without a folder: the alert, and nothing moves. Ctrl+1 is a move-folder key
        # too, not the icon view's (that is Alt+1).
        alert = "The requested move folder target is undefined or invalid"
        for key in ("ctrl+1", "ctrl+5"):
            s.click(mark[0], mark[1], keys_follow=True)
            s.key(browser, key)
            s.key(s.wait_control(name=alert, timeout=30), "Return")
            wait_until(lambda: s.control(name=alert) is None, 30, "the alert to close")
            assert sorted(os.listdir(folder)) == names, key

        # New Folder with Selection…: the first two photos share "IMG_000".
        s.activate(browser)
        s.click(mark[0], mark[1], keys_follow=True)
        s.key(browser, "shift+Right")
        s.menu(browser, "File", "New Folder with Selection\u2026")
        dialog = s.wait_window("^New Folder with Selection$", 30)
        field = s.wait_control(dialog, name="Folder name", role="text")
        wait_until(lambda: text(field) == "IMG_000", 10, "the common name start")
        ok = s.wait_control(dialog, name="OK", role="push button")
        s.key(dialog, "End")
        s.type(dialog, "/x")
        wait_until(lambda: text(field) == "IMG_000/x", 10, "the typed name")
        assert not is_enabled(ok), "OK enabled for a name with a slash"
        s.key(dialog, "BackSpace", "BackSpace")
        s.type(dialog, " pair")
        wait_until(lambda: is_enabled(ok), 10, "OK enabled for a free name")
        s.press(ok)
        pair = os.path.join(folder, "IMG_000 pair")
        wait_until(lambda: os.path.isdir(pair) and sorted(os.listdir(pair)) == names[:2], 60,
                   "the two photos in the new folder")

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
