"""The rename editor in the icon view: Return on a selected photo opens its name for
editing on one line when the cell has room for it ("A12.jpg" wrapped its last letters
onto a second line), and Escape leaves the name as it was."""

import os

from PIL import Image

from journey import Session, main, wait_until
from browser_rating_journey import yellow_box


def picture_colour(p):
    return abs(p[0] - 170) < 30 and abs(p[1] - 60) < 30 and abs(p[2] - 40) < 30


def title_band(path, x, y):
    """The rectangle below the picture whose mark is at (x, y): the picture's width and
    sixty rows under its bottom edge."""
    view = Image.open(path).convert("RGB")
    px = view.load()
    left = right = x
    while left > 0 and (picture_colour(px[left - 1, y]) or px[left - 1, y][2] < 80):
        left -= 1
    while right < view.size[0] - 1 and (picture_colour(px[right + 1, y]) or px[right + 1, y][2] < 80):
        right += 1
    mid = (left + right) // 2
    bottom = y
    while bottom < view.size[1] - 1 and (picture_colour(px[mid, bottom + 1]) or px[mid, bottom + 1][2] < 80):
        bottom += 1
    return left - 12, bottom + 2, right + 12, bottom + 62


def dark_rows(path, band):
    """The rows of the band that hold dark text."""
    view = Image.open(path).convert("RGB")
    px = view.load()
    x0, y0, x1, y1 = band
    return [y for y in range(y0, y1) if any(sum(px[x, y]) < 200 for x in range(x0, x1))]


def journey():
    with Session() as s:
        folder = os.path.join(s.work, "names")
        os.makedirs(folder)
        for name in ("A12.jpg", "A13.jpg"):
            picture = Image.new("RGB", (400, 300), (170, 60, 40))
            picture.paste((250, 250, 0), (0, 0, 60, 45))  # a marked corner
            picture.save(os.path.join(folder, name), quality=90)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^names$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        mark = wait_until(lambda: yellow_box(s.screenshot(os.path.join(shots, "screen.png")), box), 30,
                          "the first thumbnail")
        # The title below the first picture, dark on white before the click.
        before = s.screenshot(os.path.join(shots, "before.png"))
        band = title_band(before, mark[0], mark[1])
        title = dark_rows(before, band)
        assert title, "no title below the first picture"
        line = title[-1] - title[0] + 1

        # Selected, the title is light on the selection colour: no dark rows.
        s.click(mark[0], mark[1])
        wait_until(lambda: not dark_rows(s.screenshot(os.path.join(shots, "selected.png")), band), 15,
                   "the selection")
        # Editing, the part of the name after the selected "A12" is dark on the editor's
        # white; all of it on one line.
        s.key(browser, "Return")
        previous = [None]

        def edited():
            rows = dark_rows(s.screenshot(os.path.join(shots, "editing.png")), band)
            settled = rows and rows == previous[0]
            previous[0] = rows
            return settled and rows
        rows = wait_until(edited, 15, "the rename editor", interval=0.3)
        height = rows[-1] - rows[0] + 1
        assert height <= line + 3, "the name takes %d rows in the editor, %d in the title" % (height, line)

        # Escape ends the editing without a change.
        s.key(browser, "Escape")
        last = [None]

        def settled():
            now = Image.open(s.screenshot(os.path.join(shots, "after.png"))).convert("RGB").crop(band).tobytes()
            same = now == last[0]
            last[0] = now
            return same
        wait_until(settled, 15, "the view to settle", interval=0.3)
        assert sorted(os.listdir(folder)) == ["A12.jpg", "A13.jpg"]

        s.key(browser, "ctrl+q")
        status = s.wait_exit(app, 60)
        assert status == 0, "the program ended with %s" % status


if __name__ == "__main__":
    main(journey)
