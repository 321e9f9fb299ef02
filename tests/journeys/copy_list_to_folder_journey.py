"""File > Copy List to Folder… copies the files chosen in a panel into a chosen folder after
asking "Do you really want to copy 1 files?": a.jpg, copied into a folder that already
holds a.jpg and a_2.jpg, arrives as a_3.jpg with the bytes of the source, and the two
files that were there stay as they were."""

import os

from PIL import Image

from journey import Session, fill_folder_panel, full_size, main, sha256, wait_until

FILES = "^Select Files : Copy List to Folder$"
FOLDER = "^Select a Folder : Copy List to Folder$"


def journey():
    with Session(accessibility=True) as s:
        w, h = (640, 480) if full_size() else (64, 48)
        source = os.path.join(s.work, "src", "a.jpg")
        dest = os.path.join(s.work, "dest")
        os.makedirs(os.path.dirname(source))
        os.makedirs(dest)
        Image.new("RGB", (w, h), (200, 40, 90)).save(source, quality=90)
        for name, colour in (("a.jpg", (0, 0, 0)), ("a_2.jpg", (255, 255, 255))):
            Image.new("RGB", (8, 8), colour).save(os.path.join(dest, name))
        kept = {name: sha256(os.path.join(dest, name)) for name in os.listdir(dest)}

        s.launch()
        win = s.wait_window("^Ordalith$")
        s.activate(win)
        s.menu(win, "File", "Copy List to Folder\u2026")
        panel = wait_until(lambda: s.windows(FILES), 60, "the files panel", interval=0.5)[0]
        fill_folder_panel(s, panel, FILES, source)
        panel = wait_until(lambda: s.windows(FOLDER), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, FOLDER, dest)

        s.wait_control(None, name="Do you really want to copy 1 files\\?", role="label", timeout=60)
        s.press(s.wait_control(None, name="Copy", role="push button", timeout=60))
        copy = os.path.join(dest, "a_3.jpg")
        wait_until(lambda: os.path.exists(copy) and sha256(copy) == sha256(source), 60, "a_3.jpg in the folder")
        assert sorted(os.listdir(dest)) == ["a.jpg", "a_2.jpg", "a_3.jpg"], os.listdir(dest)
        for name, digest in kept.items():
            assert sha256(os.path.join(dest, name)) == digest, "%s changed" % name


if __name__ == "__main__":
    main(journey)
