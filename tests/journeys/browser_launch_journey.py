"""The browser as a launch opens it: `ordalith -browser FOLDER` shows one browser on the
folder (also one below /tmp, where the folders of this journey live) and no other window
before it, not even one that goes again, and a second launch
does not stack the windows of the first beside it; Alt+2 and Alt+1 switch the item
view between the list and the icons; the question before opening many files is
cancelled by Escape."""

import os
import time

from PIL import Image, ImageChops, ImageStat

from journey import ManagedWindows, Session, extents, full_size, main, shown_entries, wait_until
from photos import yellow_marks


def region(s, box, path):
    """The screen's picture of the box (x, y, w, h) where the item views lie."""
    s.screenshot(path)
    x, y, w, h = box
    return Image.open(path).convert("RGB").crop((x, y, x + w, y + h))


def differs(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3




def journey():
    count = 40 if full_size() else 15
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "holiday")
        os.makedirs(folder)
        for i in range(count):
            picture = Image.new("RGB", (320, 240), (20 + i * 5 % 200, 90, 160))
            picture.paste((250, 250, 0), (0, 0, 40, 30))  # a marked corner
            picture.save(os.path.join(folder, "p%02d.png" % i))

        watch = ManagedWindows(s)
        first = s.launch("-browser", folder)
        browser = s.wait_window("^holiday$")
        # One browser, and no empty application window beside it, nor one before it that
        # went again.
        wait_until(lambda: len(s.windows("^holiday$")) == 1, 10, "one browser")
        assert len(s.windows("^holiday$")) == 1, s.windows("^holiday$")
        assert not s.windows("^Ordalith$"), "an empty application window opened beside the browser"
        assert not watch.others(browser), "the start showed other windows than the browser: %s" % watch.others(browser)

        # The icons are drawn once their previews arrive: wait until every marked corner
        # shows and the view stops changing.
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        # The item view's place on the screen, where the list view shows too.
        items, entries = shown_entries(s, browser, count=count)
        box = extents(items)
        previous = [region(s, box, os.path.join(shots, "icons0.png"))]

        def settled():
            now = region(s, box, os.path.join(shots, "icons.png"))
            still = differs(now, previous[0]) < 0.5 and yellow_marks(now) > 0
            previous[0] = now
            return still and now
        icons = wait_until(settled, 30, "the icon view to settle", interval=0.5)

        # The keys go to the item view: click its empty space first (below the icons).
        below = max(e[1] + e[3] for e in map(extents, entries.values()))
        assert below < box[1] + box[3] - 8, "no empty space below the icons: %s in %s" % (below, box)
        s.click(box[0] + box[2] // 2, (below + box[1] + box[3]) // 2, keys_follow=True)
        s.key(browser, "alt+2")
        listed = wait_until(lambda: (lambda r: differs(r, icons) > 2 and r)(region(s, box, os.path.join(shots, "list.png"))),
                            15, "the list view")
        s.key(browser, "alt+1")
        wait_until(lambda: differs(region(s, box, os.path.join(shots, "back.png")), icons) < 1.5, 15,
                   "the icon view again")
        assert differs(listed, icons) > 2

        # Opening every file asks first; Escape cancels.
        before = set(s.app_windows())
        s.key(browser, "ctrl+a", "Return")
        question = wait_until(lambda: [w for w in s.app_windows() if w not in before], 15, "the question")[0]
        s.key(question, "Escape")
        wait_until(lambda: question not in s.app_windows(), 10, "the question to close")
        # Nothing opens: no document window within a few seconds.
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            assert not s.windows(r"^p\d\d\.png"), "Escape opened the files"
            time.sleep(0.2)

        s.key(browser, "ctrl+q")
        assert s.wait_exit(first, 60) == 0

        # A second launch on the folder: still one browser.
        second = s.launch("-browser", folder)
        s.wait_window("^holiday$")
        # A restored browser stays; a window the toolkit makes anew while the browser comes
        # up (two of one title for a moment, on a slow machine) goes again.
        deadline = time.monotonic() + 4
        two_since = None
        while time.monotonic() < deadline:
            if len(s.windows("^holiday$")) > 1:
                two_since = two_since or time.monotonic()
                assert time.monotonic() - two_since < 1.5, "the first launch's browser was restored beside the new one"
            else:
                two_since = None
            time.sleep(0.2)
        assert len(s.windows("^holiday$")) == 1, "the first launch's browser was restored beside the new one"
        s.key(s.windows("^holiday$")[0], "ctrl+q")
        assert s.wait_exit(second, 60) == 0


if __name__ == "__main__":
    main(journey)
