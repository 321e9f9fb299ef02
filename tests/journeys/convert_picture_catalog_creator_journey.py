"""The picture catalogue's creator code taken from an application chosen by its desktop
entry: in the options of a "Picture Catalog" run from the Convert and Modify window,
"From Application\u2026" opens a panel of desktop entries; the entry typed there names a
program whose file information (its Finder-information attribute, written here with
os.setxattr) holds the creator WXYZ, and the creator field then shows WXYZ (read over
the accessibility bus). The dialog is cancelled: no catalogue is made."""

import os
import stat

import photos
from convert_run_journey import choose_action, choose_folder, convert_until_window, open_convert_window
from journey import Session, fill_folder_panel, main, text, wait_until

FINDER_INFO = "user.com.apple.FinderInfo"


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "catalogue")
        photos.camera_folder(src, 4, (640, 480), distinct=2)
        os.makedirs(out)
        program = os.path.join(s.home, "bin", "viewer")
        os.makedirs(os.path.dirname(program))
        with open(program, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
        os.setxattr(program, FINDER_INFO, b"APPLWXYZ" + bytes(24))
        entry = os.path.join(s.home, "viewer.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=%s %%F\n" % program)

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)
        choose_action(s, browser, "Picture Catalog", "Picture")
        dialog = convert_until_window(s, browser, "^Picture Catalog$", "the run of \"Picture Catalog\"")

        creator = s.wait_control(dialog, name="Creator", role="text")

        def panel():
            if not s.windows("^Choose an Application$"):
                s.press(s.wait_control(dialog, name="From Application\u2026", role="push button"))
            return s.windows("^Choose an Application$")
        panel = wait_until(panel, 60, "the application panel", interval=1.0)[0]
        fill_folder_panel(s, panel, "^Choose an Application$", entry)
        wait_until(lambda: text(creator) == "WXYZ", 30, "the creator taken from the entry's program")

        s.key(dialog, "Escape")
        s.wait_no_window("^Picture Catalog$")
        assert not [n for n in os.listdir(out) if not n.startswith(".")], os.listdir(out)


if __name__ == "__main__":
    main(journey)
