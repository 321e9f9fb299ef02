"""The browser's toolbar and filter bar as a user meets them in a folder of camera JPEGs:
the view-mode control's List segment shows the folder as a list and its Icons segment
brings the thumbnails back; Edit > Filter puts the keys into the filter field, and typing
a name leaves only that photo on the screen; emptying the field with Backspace shows them
all again and leaves the folder where it was. In a window too narrow for the toolbar, the
toolbar's overflow button lists the hidden items, and the view-mode item's List entry
shows the list."""

import os

from PIL import Image

import photos
from journey import Session, extents, full_size, is_checked, is_showing, main, wait_until

# The toolbar's items in their order, each by a control it shows.
TOOLBAR = ["Back", "Icons", "Slide Show", "Convert", "Action", "Search"]


def columns(boxes):
    """How many columns of pictures the boxes stand in (by their left edges)."""
    lefts = sorted(b[0] for b in boxes)
    return len([x for i, x in enumerate(lefts) if i == 0 or x - lefts[i - 1] > 8])


def journey():
    count = 300 if full_size() else 12
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "camera")
        photos.camera_folder(folder, count, (640, 480), distinct=6)
        # One photo of another kind: plain green, with no yellow corner.
        Image.new("RGB", (640, 480), (40, 170, 60)).save(os.path.join(folder, "harbour.jpg"), "JPEG", quality=90)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        shot = os.path.join(s.dir, "window.png")

        def thumbnails(at_least):
            """The icon view's grid: at least that many pictures, in more than one column."""
            def enough():
                got = photos.drawn_pictures(s, browser, shot)
                return got if got and len(got[1]) >= at_least and columns(got[1]) > 1 else None
            return wait_until(enough, 90, "a grid of at least %d thumbnails" % at_least, interval=0.1)
        _, boxes = thumbnails(4)
        shown = len(boxes)

        # The view-mode control: List shows one row per file, Icons the grid again.
        listed = s.wait_control(browser, name="List", role="check box")
        icons = s.wait_control(browser, name="Icons", role="check box")
        assert is_checked(icons) and not is_checked(listed)
        s.press(listed)
        def in_items(boxes):
            """The pictures inside the shown item view: the favourites beside it have icons too."""
            views = [c for c in s.controls(browser, name="Items", role="list") if is_showing(c)]
            assert views, "no item view shown"
            x, _, w, _ = extents(views[0])
            wx = s.geometry(browser)[0]
            return [b for b in boxes if b[0] >= x - wx and b[2] <= x - wx + w]

        def as_list():
            got = photos.drawn_pictures(s, browser, shot)
            boxes = in_items(got[1]) if got else []
            return len(boxes) >= 2 and columns(boxes) == 1
        wait_until(as_list, 30, "the folder shown as a list, a picture per row")
        wait_until(lambda: is_checked(listed) and not is_checked(icons), 10, "the List segment selected")
        s.press(icons)
        thumbnails(shown)

        # Edit > Filter: the keys go to the filter field; the name leaves one photo.
        s.menu(browser, "Edit", "Filter")
        s.type(None, "harbour")

        def only_harbour():
            got = photos.drawn_pictures(s, browser, shot)
            if not got or len(got[1]) != 1:
                return None
            picture, (box,) = got
            return photos.yellow_marks(picture.crop(box)) == 0 and box
        wait_until(only_harbour, 60, "only the green photo shown")

        # Backspace in the field edits the field: the folder stays, every photo comes back.
        s.key(None, "ctrl+a", "BackSpace")
        thumbnails(shown)
        assert os.path.isdir(folder), "the shown folder went away"

        # A narrow window: the overflow button lists the items the toolbar cannot show;
        # the view-mode item's submenu chooses List.
        # (The window starts maximized: a double click on its title bar gives it back its
        # own size first.)
        x, y, w, _ = s.geometry(browser)
        s.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(max(0, y - 8)), "click", "--repeat", "2",
               "--delay", "80", "1"])
        wait_until(lambda: s.run(["xdotool", "windowsize", str(browser), "180", "700"]) is not None and
                   s.geometry(browser)[2] < 400, 30, "the window narrowed")
        more = s.wait_control(browser, name="More Items")
        hidden = wait_until(lambda: [n for n in TOOLBAR if not any(is_showing(c) for c in s.controls(browser, name=n))]
                            if not is_showing(s.control(browser, name="Icons")) else None,
                            30, "the view-mode control hidden in the narrow toolbar")
        # Each key waits for the menu it goes to (a window of its own on the screen): typed
        # at once, they could reach the window before the menu opened on a loaded machine.
        before = set(s.app_windows())
        s.press(more)
        opened = wait_until(lambda: set(s.app_windows()) - before, 30, "the overflow menu open")
        s.key(None, *(["Down"] * (hidden.index("Icons") + 1)), "Right")
        wait_until(lambda: set(s.app_windows()) - before - opened, 30, "the view-mode item's submenu open")
        s.key(None, "Down", "Return")
        # The choice taken (the list's wider least size may grow the window itself), wide
        # again (a narrow grid has one column too), the window shows the list.
        wait_until(lambda: is_checked(listed) and not is_checked(icons), 30, "List chosen from the overflow menu")
        s.settled_geometry(browser)
        s.run(["xdotool", "windowsize", str(browser), "1400", "800"])
        wait_until(lambda: s.geometry(browser)[2] > 1000, 30, "the window widened")
        wait_until(as_list, 30, "the folder shown as a list, chosen from the overflow menu")

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
