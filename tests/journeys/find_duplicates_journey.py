"""Finding duplicate files in a folder of photos, as a user tidying a card import does:
two photos copied twice (one copy in a subfolder) among distinct ones; File > Find
Duplicate Files…, OK in the options dialog, and the results list two groups holding
exactly the copies' paths, read from the dialog on the desktop's accessibility bus."""

import os
import shutil

from PIL import Image

from journey import Session, full_size, main, wait_until


def journey():
    count = 200 if full_size() else 10
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "card")
        os.makedirs(os.path.join(folder, "again"))
        for i in range(count):
            Image.new("RGB", (160, 120), (i % 256, (7 * i) % 256, 90)).save(
                os.path.join(folder, "IMG_%04d.jpg" % i), quality=90)
        pairs = [
            [os.path.join(folder, "IMG_0001.jpg"), os.path.join(folder, "again", "copy of 1.jpg")],
            [os.path.join(folder, "IMG_0003.jpg"), os.path.join(folder, "IMG_0003 copy.jpg")],
        ]
        for first, copy in pairs:
            shutil.copyfile(first, copy)

        s.launch("-browser", folder)
        browser = s.wait_window("^card$")
        s.menu(browser, "File", "Find Duplicate Files\u2026")
        options = s.wait_window("^Find Duplicate Files$")
        s.wait_control("^Find Duplicate Files$", name="Exact duplicates", role="radio button")
        s.key(options, "Return")
        s.wait_window("^Duplicate Files$", 120)

        def listed():
            names = {c.get_name() for c in s.controls("^Duplicate Files$")}
            return names if all(p in names for pair in pairs for p in pair) else None
        names = wait_until(listed, 60, "the copies' paths in the results", interval=0.5)
        groups = sorted(n for n in names if n.startswith("Group "))
        assert groups == ["Group 1 (2 files)", "Group 2 (2 files)"], groups
        listed_paths = {n for n in names if n.startswith(folder)}
        assert listed_paths == {p for pair in pairs for p in pair}, sorted(listed_paths)


if __name__ == "__main__":
    main(journey)
