"""A module runs only once the unsaved work is safe from it, or the user says so: the
folder of the unsaved pictures lies on a small tmpfs, filled; a photo is inverted
(unsaved) and File > Import > Gradient Scanner (OD_ACQUIRE_CRASH=2: the module crashes at
its second image) is chosen. The question comes at once, naming the photo and the full
volume (the writer's own note never comes, nor the hidden file's name); Escape answers
Cancel: the module never runs, the program lives, the photo keeps its changes, and nothing
is left in the folder. Asked again, Run Anyway runs the module, which ends the program.
Mounting the tmpfs needs root: elsewhere the journey skips."""

import os
import subprocess
import sys
import time

from composer_full_disk_quit_journey import fill
from journey import SKIP, Session, main, wait_until
from plugin_host_journey import install_fixtures

QUESTION = r"^Your unsaved work can't be kept safe before the plug-in runs\.$"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        disk = os.path.join(s.work, "disk")
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk]).returncode != 0:
            print("a tmpfs cannot be mounted here (root is needed)")
            sys.exit(SKIP)
        try:
            install_fixtures(s.env()["XDG_DATA_HOME"])
            kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
            os.makedirs(os.path.dirname(kept), exist_ok=True)
            os.symlink(disk, kept)
            fill(disk)
            source = os.path.join(s.work, "photo.png")
            Image.new("RGB", (64, 48), (40, 90, 200)).save(source)
            os.environ["OD_ACQUIRE_CRASH"] = "2"
            try:
                app = s.launch(source)
            finally:
                del os.environ["OD_ACQUIRE_CRASH"]
            win = s.wait_window(r"^photo\.png")
            s.menu(win, "Adjust", "Invert")
            s.wait_title(win, r"\*")

            def unkept_named():
                labels = [c.get_name() or "" for c in s.controls(role="label")]
                notes = [t for t in labels if "can't be saved because the volume is full" in t and "\u2022" not in t]
                assert not notes, "the writer's own note came before the question: %r" % notes
                assert app.poll() is None, "the module ran without a question and ended the program"
                return [t for t in labels if "\u201Cphoto.png\u201D" in t and "volume is full" in t]

            s.menu(win, "File", "Import", "Gradient Scanner")
            question = s.wait_control(None, name=QUESTION, role="label", timeout=30)
            named = wait_until(unkept_named, 10, "the question naming the photo and the full volume")
            assert not [t for t in named if ".tiff" in t], "the question names the hidden copy: %r" % named
            s.key(question, "Escape")
            wait_until(lambda: not s.controls(name=QUESTION, role="label"), 10, "the question to go")
            # The module, had it run, sends its first picture and crashes within a second.
            time.sleep(2)
            assert app.poll() is None, "Escape ran the module: the program ended (%r)" % app.poll()
            assert not s.windows(r"^Scanned Image"), "Escape ran the module: its picture opened"
            assert s.title(win).startswith("photo.png") and "*" in s.title(win), \
                "the photo lost its changes: %r" % s.title(win)
            assert [f for f in os.listdir(kept) if f != "filler"] == [], "left in the folder: %r" % os.listdir(kept)

            s.menu(win, "File", "Import", "Gradient Scanner")
            s.wait_control(None, name=QUESTION, role="label", timeout=30)
            s.press(s.wait_control(None, name="^Run Anyway$", role="push button"))
            status = s.wait_exit(app, 60)
            assert status != 0, "Run Anyway did not run the module (it ended with %d)" % status
        finally:
            subprocess.run(["umount", "-l", disk])


if __name__ == "__main__":
    main(journey)
