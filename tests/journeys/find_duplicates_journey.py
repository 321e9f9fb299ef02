"""Finding duplicate files in a card import, as a user tidying it does: a folder of
camera-size JPEGs of which 20 were copied once more (some copies in a subfolder). File >
Find Duplicate Files…, the exact search, and the results list the 20 groups; Delete Right
on the first pair sends that copy to the desktop's Trash (with its .trashinfo), and the
automatic mode keeping the smallest (first) file of each group trashes the 19 other
copies. The originals keep their bytes (sha1sum), and nothing else leaves the folder."""

import hashlib
import os
import shutil
import struct

from PIL import Image

from journey import Session, full_size, idle_before, main, wait_until


def sha1(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def journey():
    count, side = (400, (4000, 3000)) if full_size() else (40, (640, 480))
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "card")
        os.makedirs(os.path.join(folder, "again"))
        # One camera-size picture; each file carries its own comment of its own length, so
        # the files differ in bytes and in size without encoding each one.
        base = os.path.join(s.home, "base.jpg")
        Image.effect_mandelbrot(side, (-2.0, -1.2, 1.0, 1.2), 60).convert("RGB").save(base, quality=90)
        with open(base, "rb") as f:
            body = f.read()
        originals = []
        for i in range(count):
            text = ("IMG_%04d " % i + "x" * i).encode()
            comment = b"\xff\xfe" + struct.pack(">H", len(text) + 2) + text
            path = os.path.join(folder, "IMG_%04d.jpg" % i)
            with open(path, "wb") as f:
                f.write(body[:2] + comment + body[2:])
            originals.append(path)
        copies = []
        for k in range(20):
            source = originals[k * (count // 20)]
            name = "copy %02d.jpg" % k
            copy = os.path.join(folder, "again", name) if k % 2 else os.path.join(folder, "z" + name)
            shutil.copyfile(source, copy)
            copies.append(copy)
        before = {p: sha1(p) for p in originals}

        s.launch("-browser", folder)
        browser = s.wait_window("^card$")
        s.menu(browser, "File", "Find Duplicate Files\u2026")
        s.wait_window("^Find Duplicate Files$")
        s.press(s.wait_control("^Find Duplicate Files$", name="Exact duplicates", role="radio button"))
        s.press(s.wait_control("^Find Duplicate Files$", name="OK", role="push button"))
        s.wait_window("^Duplicate Files$", 300)

        def groups():
            cells = [c.get_name() for c in s.controls("^Duplicate Files$", role="table cell")]
            names = [n for n in cells if n.endswith(".jpg")]
            return names if len(names) == 20 else None
        names = wait_until(groups, 60, "20 groups in the results", interval=0.5)
        assert sorted(names) == sorted(os.path.basename(originals[k * (count // 20)]) for k in range(20)), names

        # The first group: its original left, its copy right.
        trash = os.path.join(s.home, ".local", "share", "Trash")
        s.press(s.wait_control("^Duplicate Files$", name="Delete Right", role="push button"))
        first_copy = copies[0]
        wait_until(lambda: not os.path.exists(first_copy), 30, "the right file gone")
        trashed = os.path.join(trash, "files", os.path.basename(first_copy))
        assert os.path.isfile(trashed), os.listdir(os.path.join(trash, "files"))
        assert os.path.isfile(os.path.join(trash, "info", os.path.basename(first_copy) + ".trashinfo"))

        s.press(s.wait_control("^Duplicate Files$", name="Automatic\u2026", role="push button"))
        s.wait_window("^Automatic Mode$")
        s.press(s.wait_control("^Automatic Mode$", name="The smallest file", role="radio button"))
        s.press(s.wait_control("^Automatic Mode$", name="OK", role="push button"))

        def all_trashed():
            return all(not os.path.exists(c) for c in copies)
        wait_until(all_trashed, 120, "the 19 other copies trashed",
                   doomed=idle_before(s, all_trashed, "the 19 other copies trashed"))
        files = sorted(os.listdir(os.path.join(trash, "files")))
        assert len(files) == 20, files
        assert {p: sha1(p) for p in originals} == before, "an original changed or went"


if __name__ == "__main__":
    main(journey)
