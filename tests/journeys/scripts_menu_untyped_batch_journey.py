"""The Scripts menu of an image window with a saved batch that has no extended attributes,
as a batch copied by cp, an archiver or a FAT stick comes: its kind is known by its
content alone. The user's Actions folder holds "Turn Right" (a batch turning the picture
90 degrees clockwise, no type attribute, no extension) beside a text file. The menu,
opened on the front picture, lists "Turn Right" and not the text; chosen, it turns the
picture, and Ctrl+S saves the file that Pillow reads as its own clockwise turn of the
original. A batch that shows a window instead fails the wait at once, naming it."""

import os

import numpy as np
from PIL import Image

from journey import Session, is_showing, main, menu_items, wait_saved, wait_until
from scripts_menu_browser_batch_journey import save_batch


def save_untyped_batch(actions):
    """The batch's bytes alone, with no type attribute, beside a text file."""
    path = save_batch(actions, typed=False)
    assert not os.listxattr(path), "the batch has attributes: %s" % os.listxattr(path)
    with open(os.path.join(actions, "readme.txt"), "w") as f:
        f.write("Batches saved by hand.\n")


def scripts_menu(s, win):
    """The Scripts menu's items once it is open and made: their names and the menu."""
    s.menu(win, "Scripts")

    def made():
        for bar in s.controls(win, role="menu bar", menus=True):
            for i in range(bar.get_child_count()):
                top = bar.get_child_at_index(i)
                if top is not None and top.get_name() == "Scripts":
                    items = [c for c in menu_items(top) if c is not None and is_showing(c)]
                    names = [c.get_name() for c in items]
                    return (names, items) if "Open Scripts Folder" in names else None
        return None
    return wait_until(made, 30, "the Scripts menu's items")


def journey():
    with Session(accessibility=True) as s:
        # A picture wide enough that its window shows the menu bar's last menu (the
        # window takes the picture's size), a gradient with a block in one corner.
        path = os.path.join(s.work, "wide.png")
        y, x = np.mgrid[0:120, 0:1500]
        rgb = np.stack([x % 256, y * 2, np.full_like(x, 90)], axis=-1).astype(np.uint8)
        rgb[4:40, 4:60] = (250, 250, 20)
        Image.fromarray(rgb, "RGB").save(path)
        want = np.asarray(Image.fromarray(rgb, "RGB").transpose(Image.Transpose.ROTATE_270), dtype=int)
        save_untyped_batch(os.path.join(s.env()["XDG_DATA_HOME"], "Ordalith", "Actions"))

        app = s.launch(path)
        win = s.wait_window(r"^wide\.png")
        s.activate(win)
        names, items = scripts_menu(s, win)
        assert "Turn Right" in names and "readme" not in names, \
            "the Scripts menu lists %s: the untyped batch is not known by its content" % names
        s.press(items[names.index("Turn Right")])

        def refused():
            others = [w for w in s.app_windows() if w != win and not s.is_passing(w) and s.title(w)]
            if others:
                return "the batch showed %s (%s)" % ([s.title(w) for w in others],
                                                     [c.get_name() for c in s.controls(others[0], role="label")])
            return None
        wait_until(lambda: "*" in s.title(win), 60,
                   "the picture turned (its edited mark)", doomed=refused)
        since = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, since)
        with Image.open(path) as out:
            got = np.asarray(out.convert("RGB"), dtype=int)
        assert got.shape == want.shape, "the saved picture is %s, the clockwise turn %s" % (
            got.shape[1::-1], want.shape[1::-1])
        assert np.abs(got - want).max() == 0, "the saved picture differs from Pillow's clockwise turn"
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
