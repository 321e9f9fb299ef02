"""A preset list cut by a crash is kept, not replaced: with a preset watching a folder (PNG,
made in File > Auto Convert…, the switch on), the list's file cut in half and the program
started again, a note names the file it was moved to (its bytes are the cut ones) and
nothing is at the list's place; once the user puts the good list back and opens File >
Auto Convert… again, a photo dropped into the watched folder becomes its PNG (Pillow)."""

import glob
import os
import re
import shutil

from PIL import Image

from auto_convert_journey import MANAGER, made_folders, whole_png
from auto_convert_unattended_journey import watch_as_png
from journey import Session, main, quit_doom, wait_until


def journey():
    with Session(accessibility=True) as s:
        watched, out, staging = made_folders(s)
        photo = os.path.join(staging, "photo.jpg")
        Image.new("RGB", (64, 48), (30, 120, 200)).save(photo)

        win = watch_as_png(s, watched, out)
        shutil.copyfile(photo, os.path.join(watched, "first.jpg"))
        wait_until(lambda: whole_png(os.path.join(out, "first.png"), (64, 48)), 60, "first.png")
        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)

        lists = glob.glob(os.path.join(s.home, ".local", "share", "**", "AutoConvert.ConvertPresetList"),
                          recursive=True)
        assert len(lists) == 1, "the preset list: %s" % lists
        store = lists[0]
        with open(store, "rb") as f:
            good = f.read()
        cut = good[: len(good) // 2]
        with open(store, "wb") as f:
            f.write(cut)

        # Started again: the cut list is set aside and named; nothing replaces it.
        s.launch()
        win = s.wait_window("^Ordalith$")
        note = s.wait_control(None, name="(?s).*auto-convert preset list could not be read.*", role="label", timeout=60)
        named = re.search(r"(/\S+\.ConvertPresetList\.damaged-\S+)", note.get_name())
        assert named, "the note names no file: %r" % note.get_name()
        kept = named.group(1)
        with open(kept, "rb") as f:
            assert f.read() == cut, "the cut list was not kept whole"
        assert not os.path.exists(store), "something is at the list's place: %d bytes" % os.path.getsize(store)
        s.press(s.wait_control("^Damaged Files Kept$", name="OK", role="push button"))
        s.wait_no_window("^Damaged Files Kept$")

        # Put back, and the manager opened: the watched folder converts again.
        with open(store, "wb") as f:
            f.write(good)
        s.activate(win)
        s.menu(win, "File", "Auto Convert\u2026")
        s.wait_window(MANAGER)
        shutil.copyfile(photo, os.path.join(watched, "again.jpg"))
        wait_until(lambda: whole_png(os.path.join(out, "again.png"), (64, 48)), 60, "again.png from the restored list")
        with open(kept, "rb") as f:
            assert f.read() == cut, "the kept list changed"
        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)


if __name__ == "__main__":
    main(journey)
