"""A watched folder waits for nobody: with a preset made in File > Auto Convert… (PNG,
watching on, the switch on), a damaged file and then 20 photos dropped into the folder
give the 20 PNGs (Pillow) with no alert or question on the screen, and the log window
names the damaged file once. Started again, the program converts a new photo but leaves
the unchanged damaged file alone; once it is rewritten as a photo it is converted."""

import os
import shutil

from PIL import Image

from auto_convert_journey import made_folders, MANAGER, EDITOR, choose_folder, choose_png, open_new_preset, pngs, whole_png
from journey import Session, is_checked, main, quit_doom, text, wait_until

COUNT = 20
SWITCH = "Convert files put into the watched folders"


def open_log(s):
    s.press(s.wait_control(MANAGER, name="View Log", role="push button"))
    field = s.wait_control("^Auto Convert Log$", role="text")
    # On the screen too: the toolkit shows the window's controls before the window
    # manager has mapped it, and a window that maps after the windows are counted would
    # be taken for one that came up unasked.
    s.wait_window("^Auto Convert Log$")
    return field


def alerts(s):
    """Labels of questions or alerts the program shows (none may come up)."""
    return [c for c in s.controls(None, role="label") if "could not be opened" in (c.get_name() or "")
            or "exists" in (c.get_name() or "")]


def watch_as_png(s, watched, out):
    """A new preset converting the watched folder's files to PNG into out, watching on and
    the switch on; answers the program's window."""
    win, _, _ = open_new_preset(s)
    choose_folder(s, 0, "^Watched Folder$", watched)
    choose_folder(s, 1, "^Destination Folder$", out)
    choose_png(s)
    s.press(s.wait_control(EDITOR, name="Watch this folder", role="check box"))
    s.press(s.wait_control(EDITOR, name="OK", role="push button"))
    s.wait_no_window(EDITOR)
    s.press(s.wait_control(MANAGER, name=SWITCH, role="check box"))
    wait_until(lambda: is_checked(s.control(MANAGER, name=SWITCH, role="check box")), 30, "the switch on")
    return win


def journey():
    with Session(accessibility=True) as s:
        watched, out, staging = made_folders(s)
        for i in range(COUNT):
            Image.new("RGB", (320, 240), (10 * i, 90, 160)).save(os.path.join(staging, "good_%02d.jpg" % i))
        with open(os.path.join(staging, "bad.jpg"), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0 this is no picture" * 40)

        win = watch_as_png(s, watched, out)
        log = open_log(s)
        windows = set(s.app_windows())

        # The damaged file first, then the photos.
        shutil.copyfile(os.path.join(staging, "bad.jpg"), os.path.join(watched, "bad.jpg"))
        for i in range(COUNT):
            shutil.copyfile(os.path.join(staging, "good_%02d.jpg" % i), os.path.join(watched, "good_%02d.jpg" % i))
        expected = ["good_%02d.png" % i for i in range(COUNT)]

        def converted():
            assert not alerts(s), "an alert came up: %r" % [c.get_name() for c in alerts(s)]
            return pngs(out) == expected and all(whole_png(os.path.join(out, n), (320, 240)) for n in expected)
        wait_until(converted, 60, "the 20 PNGs", interval=0.5)
        # A tool tip of the control under the pointer may come meanwhile: no question.
        came = [w for w in set(s.app_windows()) - windows if not s.is_passing(w)]
        assert not came, "a window came up beside the manager and the log: %s" % [s.title(w) for w in came]
        wait_until(lambda: "bad.jpg" in text(log), 30, "the damaged file in the log")
        assert text(log).count("Processing File: " + os.path.join(watched, "bad.jpg")) == 1, text(log)
        assert os.path.exists(os.path.join(watched, "bad.jpg")), "the damaged file was not kept"

        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)

        # Started again: a new photo converts; the unchanged damaged file is not tried.
        s.launch()
        win = s.wait_window("^Ordalith$")
        shutil.copyfile(os.path.join(staging, "good_00.jpg"), os.path.join(watched, "later.jpg"))
        wait_until(lambda: whole_png(os.path.join(out, "later.png"), (320, 240)), 60, "later.png")
        s.activate(win)
        s.menu(win, "File", "Auto Convert\u2026")
        s.wait_window(MANAGER)
        log = open_log(s)
        wait_until(lambda: "later.jpg" in text(log), 30, "the new photo in the log")
        assert "bad.jpg" not in text(log), "the unchanged damaged file was tried again: " + text(log)

        # Rewritten as a photo, it is converted.
        Image.new("RGB", (64, 48), (200, 30, 30)).save(os.path.join(watched, "bad.jpg"))
        wait_until(lambda: whole_png(os.path.join(out, "bad.png"), (64, 48)), 60, "bad.png")
        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)


if __name__ == "__main__":
    main(journey)
