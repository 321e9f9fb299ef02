"""Ctrl+Q during a camera import with "delete after downloading": the camera (gphoto2's
directory port) holds three hundred pictures, enough that Import All is still copying
them when the key is handled; Ctrl+Q asks whether to stop the import, and the program
goes on. Cancel lets the import run to its end: every picture arrives whole (cmp with
the card's copy) and leaves the card, and only then does the program end, with status 0,
by a later Ctrl+Q."""

import os
import subprocess

import photos
from journey import Session, fill_folder_panel, is_enabled, main, require_tools, shown_entries, wait_until
from scan_pages_journey import set_preferences

COUNT = 300


def journey():
    require_tools("cmp")
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        names = photos.camera_folder(camera, COUNT, (1024, 768), distinct=4, grain=8)
        kept = os.path.join(s.work, "kept")
        os.makedirs(kept)
        for n in names:
            with open(os.path.join(camera, n), "rb") as f:
                data = f.read()
            os.unlink(os.path.join(camera, n))
            for folder in (camera, kept):
                with open(os.path.join(folder, n), "wb") as f:
                    f.write(data)
        target = os.path.join(s.work, "import")
        os.makedirs(target)
        os.environ["OD_GPHOTO_PORTS"] = "disk:" + camera
        set_preferences(s, ODImageCaptureDeleteAfterDownload=True)

        app = s.launch()
        s.wait_control(None, name='^The device "Directory Browse" is connected. Do you want to browse images\\?$',
                       role="label", timeout=60)
        s.press(s.wait_control(None, name="^Browse$", role="push button"))
        browser = s.wait_front_window("^Directory Browse$", min_width=600, timeout=60)
        shown_entries(s, browser, count=COUNT, timeout=60)
        button = s.wait_control(browser, name="^Import All$", role="push button")
        # no doom: the listing that enables it is already shown; a program that ends fails at once
        wait_until(lambda: is_enabled(button), 30, "Import All to be enabled")
        before = set(s.app_windows())
        s.press(button)
        # no doom: nothing has been imported yet that the panel could come after
        panel = wait_until(lambda: sorted(set(s.app_windows()) - before), 30, "the folder panel")[0]
        fill_folder_panel(s, panel, "^" + s.title(panel) + "$", target)
        s.wait_control(None, name=r"^Delete %d pictures from the camera after downloading them\?.*" % COUNT,
                       role="label", timeout=60)
        s.press(s.wait_control(None, name="^Delete After Downloading$", role="push button"))
        # no doom: the import has not begun to be judged; a program that ends fails at once
        wait_until(lambda: os.listdir(target), 60, "the first picture to arrive")

        def ended():
            if app.poll() is None:
                return None
            app.end_judged = True
            return "the program ended (status %d) during the import, %d of %d pictures imported, unasked" % (
                app.returncode, len(os.listdir(target)), COUNT)

        s.key(browser, "ctrl+q")
        s.wait_control(None, name="^Pictures are still being imported from the camera\\.$", role="label",
                       timeout=30, doomed=ended)
        s.press(s.wait_control(None, name="^Cancel$", role="push button"))
        wait_until(lambda: sorted(os.listdir(target)) == names and not os.listdir(camera), 120,
                   lambda: "the import to end (%d arrived, %d on the card)" % (len(os.listdir(target)),
                                                                            len(os.listdir(camera))),
                   doomed=ended, interval=0.5)
        for n in names:
            assert subprocess.run(["cmp", "-s", os.path.join(target, n), os.path.join(kept, n)]).returncode == 0, \
                "%s differs from the card's" % n
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
