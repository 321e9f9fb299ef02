"""Copying the selection interleaved, as a user does to mix two shoots into one running
order: a folder holding a photo F and two folders of photos (1, 2, 3 and a, b), all
selected, Edit > Copy Interleaved To… and a destination chosen in the folder panel: the
destination receives Mixed_00001.jpg to Mixed_00006.jpg whose bytes are those of F, 1,
a, 2, b and 3 in turn; Edit > Undo takes the copies back and leaves the sources."""

import filecmp
import os

from PIL import Image

import photos
from journey import Session, fill_folder_panel, idle_before, main, wait_until

ORDER = ["F", "one/1", "two/a", "one/2", "two/b", "one/3"]


def journey():
    with Session(accessibility=True) as s:
        pick = os.path.join(s.home, "Pictures", "pick")
        target = os.path.join(s.home, "Pictures", "mixed")
        os.makedirs(target)
        for i, name in enumerate(ORDER):
            path = os.path.join(pick, name + ".jpg")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            Image.new("RGB", (320, 240), (40 * i, 255 - 40 * i, 90)).save(path, quality=90)

        s.launch("-browser", pick)
        browser = s.wait_window("^pick$")
        photos.click_first_thumbnail(s, browser)  # the icon view takes the keys
        s.key(browser, "ctrl+a")

        # The panel opens once the selection holds the photo and both folders.
        def panel():
            if not s.windows("^Copy selected Files interleaved to$"):
                s.key(browser, "ctrl+a")
                s.menu(browser, "Edit", "Copy Interleaved To\u2026")
            return s.windows("^Copy selected Files interleaved to$")
        chooser = wait_until(panel, 60, "the folder panel", interval=2.0)[0]
        fill_folder_panel(s, chooser, "^Copy selected Files interleaved to$", target)

        copies = ["Mixed_%05d.jpg" % (i + 1) for i in range(len(ORDER))]
        wait_until(lambda: sorted(os.listdir(target)) == copies, 60, "the six mixed copies", interval=0.5,
                   doomed=idle_before(s, lambda: sorted(os.listdir(target)) == copies, "the six mixed copies"))
        for copy, source in zip(copies, ORDER):
            assert filecmp.cmp(os.path.join(target, copy), os.path.join(pick, source + ".jpg"), shallow=False), \
                "%s is not %s" % (copy, source)

        s.menu(browser, "Edit")
        undo = s.wait_control(browser, name="Undo.*", role="menu item", menus=True)
        s.press(undo)
        sources = [os.path.join(pick, source + ".jpg") for source in ORDER]
        idle = idle_before(s, lambda: os.listdir(target) == [], "the copies taken back")
        wait_until(lambda: os.listdir(target) == [], 60, "the copies taken back", interval=0.5,
                   doomed=lambda: "Undo took away a source: %s" % [p for p in sources if not os.path.exists(p)]
                   if not all(os.path.exists(p) for p in sources) else idle())
        for source in ORDER:
            assert os.path.exists(os.path.join(pick, source + ".jpg")), source


if __name__ == "__main__":
    main(journey)
