"""The browser's filter pop-up beside the filter field, in a folder of photos and folders:
"Files only" leaves the folders out, and "b" typed into the filter field then leaves the
files whose names hold a b; the grid's entries (AT-SPI) are counted against the same rule
over the folder's listing. The pop-up still shows the rating choice, "All ratings"."""

import os

from PIL import Image

from journey import Session, extents, is_focused, is_showing, main, wait_until

PHOTOS = ["boat.jpg", "Bay.jpg", "apple.jpg", "cab.jpg", "dog.jpg", "harbour.jpg"]
FOLDERS = ["bin", "docs", "Boxes"]


def shown_names(s, window):
    """The names of the entries of the shown item list, or None while none is shown."""
    for found in s.controls(window, name="Items", role="list"):
        if extents(found)[2] <= 0 or not is_showing(found):
            continue
        names = []
        for i in range(found.get_child_count()):
            c = found.get_child_at_index(i)
            if c is not None and c.get_role_name() == "list item" and extents(c)[2] > 0:
                names.append(c.get_name() or "")
        return names
    return None


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "mixed")
        os.makedirs(folder)
        for i, name in enumerate(PHOTOS):
            Image.new("RGB", (64, 48), (40 * i, 120, 200 - 20 * i)).save(os.path.join(folder, name), quality=90)
        for name in FOLDERS:
            os.makedirs(os.path.join(folder, name))
        listing = sorted(os.listdir(folder))
        files = [n for n in listing if os.path.isfile(os.path.join(folder, n))]
        matching = [n for n in files if "b" in n.lower()]
        assert 0 < len(matching) < len(files)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^mixed$")
        wait_until(lambda: (shown_names(s, browser) or []).__len__() == len(listing), 60, "every file and folder shown")

        # A pop-up menu's items are not on the accessibility bus: the keys walk it (the
        # first Down lands on "All ratings", separators are passed over).
        shown = len(s.app_windows())
        s.press(s.wait_control(browser, name="^All ratings$"))
        wait_until(lambda: len(s.app_windows()) > shown, 30, "the filter menu")
        s.key(None, *(["Down"] * 8), "Return")
        wait_until(lambda: len(shown_names(s, browser) or []) == len(files), 30, "only the files shown")

        field = s.wait_control(browser, name="^Filter$", role="text")
        s.press(field)
        # A loaded run typed the letter into the folder tree, which had the keyboard until
        # the field's click was taken (the tree jumped to the first folder holding a b):
        # the letter waits for the field to have the keyboard.
        wait_until(lambda: is_focused(field), 30, "the filter field to take the keyboard after its click")
        s.type(None, "b")

        def only_matching():
            names = shown_names(s, browser)
            return names is not None and len(names) == len(matching) and names
        names = wait_until(only_matching, 30, "only the %d files whose names hold a b" % len(matching))
        for name in names:
            assert "b" in name.lower(), "%r shown although its name holds no b" % name
        assert s.controls(browser, name="^All ratings$"), "the pop-up no longer shows the rating choice"
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
