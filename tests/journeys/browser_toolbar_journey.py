"""The browser's toolbar and filter bar as a user meets them in a folder of camera JPEGs:
the view-mode control's List segment shows the folder as a list and its Icons segment
brings the thumbnails back; Edit > Filter puts the keys into the filter field, and typing
a name leaves only that photo on the screen; emptying the field with Backspace shows them
all again and leaves the folder where it was."""

import os

from PIL import Image

import photos
from journey import Session, full_size, is_checked, main, wait_until


def drawn(s, window, shot):
    """The picture boxes of the window once two screenshots in a row agree."""
    s.screenshot(shot, window)
    with Image.open(shot) as im:
        first = im.tobytes()
    s.screenshot(shot, window)
    with Image.open(shot) as im:
        if im.tobytes() != first:
            return None
        return im.convert("RGB"), photos.picture_boxes(im)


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
                got = drawn(s, browser, shot)
                return got if got and len(got[1]) >= at_least and columns(got[1]) > 1 else None
            return wait_until(enough, 90, "a grid of at least %d thumbnails" % at_least, interval=0.1)
        _, boxes = thumbnails(4)
        shown = len(boxes)

        # The view-mode control: List shows one row per file, Icons the grid again.
        listed = s.wait_control(browser, name="List", role="check box")
        icons = s.wait_control(browser, name="Icons", role="check box")
        assert is_checked(icons) and not is_checked(listed)
        s.press(listed)
        def as_list():
            got = drawn(s, browser, shot)
            return got and len(got[1]) >= 2 and columns(got[1]) == 1
        wait_until(as_list, 30, "the folder shown as a list, a picture per row")
        wait_until(lambda: is_checked(listed) and not is_checked(icons), 10, "the List segment selected")
        s.press(icons)
        thumbnails(shown)

        # Edit > Filter: the keys go to the filter field; the name leaves one photo.
        s.menu(browser, "Edit", "Filter")
        s.type(None, "harbour")

        def only_harbour():
            got = drawn(s, browser, shot)
            if not got or len(got[1]) != 1:
                return None
            picture, (box,) = got
            return photos.yellow_marks(picture.crop(box)) == 0 and box
        wait_until(only_harbour, 60, "only the green photo shown")

        # Backspace in the field edits the field: the folder stays, every photo comes back.
        s.key(None, "ctrl+a", "BackSpace")
        thumbnails(shown)
        assert os.path.isdir(folder), "the shown folder went away"

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
