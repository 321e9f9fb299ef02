"""The browser's flat view, as a user meets it: a folder of camera pictures in thirty
subfolders (two thousand at full size) and one picture of its own at the top. View ›
Show in Flat View lists every file of the tree in "Flat View" (the caption under the
views counts them, as `find -type f` does), with a header that names the folder; a
picture copied into a subfolder with `cp` meanwhile joins the list; the header's Close
goes back to the folder, whose caption counts its own entries again."""

import os
import shutil
import subprocess

from PIL import Image

from journey import Session, full_size, main, require_tools

MARK = (220, 40, 40)  # the top picture


def find_count(folder):
    out = subprocess.run(["find", folder, "-type", "f"], check=True, capture_output=True, text=True).stdout
    return len(out.splitlines())


def journey():
    require_tools("find", "cp")
    count, size = (2000, (3000, 2000)) if full_size() else (200, (320, 240))
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "flat")
        masters = []
        for i in range(30):
            sub = os.path.join(folder, "roll %02d" % i)
            os.makedirs(sub)
            master = os.path.join(sub, "IMG_%04d.JPG" % i)
            Image.new("RGB", size, (30 + i * 5, 120, 160)).save(master, quality=85)
            masters.append(master)
        for i in range(30, count):
            shutil.copyfile(masters[i % 30], os.path.join(folder, "roll %02d" % (i % 30), "IMG_%04d.JPG" % i))
        turned = os.path.join(folder, "turn.jpg")
        Image.new("RGB", (size[0] // 2, size[1] // 2), MARK).save(turned, quality=90)
        total = find_count(folder)
        assert total == count + 1, total

        app = s.launch("-browser", folder)
        browser = s.wait_window("^flat$")
        s.menu(browser, "View", "Show in Flat View")
        s.wait_title(browser, "^Flat View$", 60)
        s.wait_control(browser, name="Flat View of \u201cflat\u201d", role="label", timeout=60)
        s.wait_control(browser, name="%d items" % total, role="label", timeout=300)

        # A picture copied in is listed once the folder's change is heard.
        subprocess.run(["cp", masters[0], os.path.join(folder, "roll 07", "copied.JPG")], check=True)
        s.wait_control(browser, name="%d items" % find_count(folder), role="label", timeout=120)

        s.press(s.wait_control(browser, name="Close", role="push button"))
        s.wait_title(browser, "^flat$", 60)
        s.wait_control(browser, name="31 items", role="label", timeout=60)  # thirty folders and the picture

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0


if __name__ == "__main__":
    main(journey)
