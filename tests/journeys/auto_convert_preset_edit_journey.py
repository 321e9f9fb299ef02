"""Auto convert follows its preset at once and converts a file only once. A preset made in
File > Auto Convert… (PNG, watching on, the switch on) converts a photo dropped into the
watched folder and keeps the photo. The preset edited while the folder is watched
("Delete processed files" ticked in Edit…) is used for the next photo: converted, then
deleted, while the first stays. The switch turned off and on again over the folder
converts only the photo added meanwhile: the processed photo is not taken again (it
stays, its PNG keeps its bytes and the new log does not name it)."""

import os
import shutil
import time

from PIL import Image

from auto_convert_journey import made_folders, EDITOR, MANAGER, pngs, whole_png
from auto_convert_unattended_journey import SWITCH, open_log, watch_as_png
from journey import TIME_FACTOR, Session, is_checked, main, quit_doom, sha256, text, wait_until

SIZE = (320, 240)


def held_for(since, condition, seconds):
    """Polled with a list kept between polls: true once condition has held, without a
    break, for the seconds (stretched by TIME_FACTOR)."""
    if not condition:
        since.clear()
        return False
    if not since:
        since.append(time.monotonic())
    return time.monotonic() - since[0] >= seconds * TIME_FACTOR


def journey():
    with Session(accessibility=True) as s:
        watched, out, staging = made_folders(s)
        for i, name in enumerate(("first", "second", "third")):
            Image.new("RGB", SIZE, (60 * i, 90, 160)).save(os.path.join(staging, name + ".jpg"), quality=90)

        def drop(name):
            shutil.copyfile(os.path.join(staging, name), os.path.join(watched, name))

        win = watch_as_png(s, watched, out)

        # Processed files are kept.
        drop("first.jpg")
        first_png = os.path.join(out, "first.png")
        wait_until(lambda: whole_png(first_png, SIZE), 60, "first.png")
        assert os.path.exists(os.path.join(watched, "first.jpg")), "the photo was deleted"

        # Edited while watching: the next file is converted and deleted.
        s.press(s.wait_control(MANAGER, name="Edit\u2026", role="push button"))
        s.wait_window(EDITOR)
        delete = s.wait_control(EDITOR, name="Delete processed files", role="check box")
        s.press(delete)
        wait_until(lambda: is_checked(delete), 10, "Delete processed files ticked")
        s.press(s.wait_control(EDITOR, name="OK", role="push button"))
        s.wait_no_window(EDITOR)
        assert is_checked(s.control(MANAGER, name=SWITCH, role="check box")), "the switch went off"
        drop("second.jpg")
        wait_until(lambda: whole_png(os.path.join(out, "second.png"), SIZE)
                   and not os.path.exists(os.path.join(watched, "second.jpg")), 60,
                   "second.png and second.jpg deleted")
        assert os.path.exists(os.path.join(watched, "first.jpg")), "the processed first photo was deleted"

        # Off and on: only the photo added meanwhile is converted.
        first_sum, first_date = sha256(first_png), os.stat(first_png).st_mtime_ns
        switch = s.wait_control(MANAGER, name=SWITCH, role="check box")
        s.press(switch)
        wait_until(lambda: not is_checked(s.control(MANAGER, name=SWITCH, role="check box")), 30, "the switch off")
        drop("third.jpg")
        s.press(s.wait_control(MANAGER, name=SWITCH, role="check box"))
        wait_until(lambda: is_checked(s.control(MANAGER, name=SWITCH, role="check box")), 30, "the switch on again")
        wait_until(lambda: whole_png(os.path.join(out, "third.png"), SIZE)
                   and not os.path.exists(os.path.join(watched, "third.jpg")), 60, "third.png")
        expected = ["first.png", "second.png", "third.png"]

        def untouched():
            return (pngs(out) == expected and os.path.exists(os.path.join(watched, "first.jpg"))
                    and os.stat(first_png).st_mtime_ns == first_date)
        since = []
        wait_until(lambda: held_for(since, untouched(), 2.0), 30, "the processed photo left alone for 2 s")
        assert sha256(first_png) == first_sum, "first.png was written again"
        log = open_log(s)
        wait_until(lambda: "third.jpg" in text(log), 30, "the third photo in the log")
        # The switch turned on starts a new log: it names the new photo alone.
        assert "first.jpg" not in text(log), text(log)
        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)


if __name__ == "__main__":
    main(journey)
