"""A camera (libgphoto2's "Directory Browse" driver over a folder named by OD_GPHOTO_PORTS)
browsed from the launch question shows its pictures under the import bar; one folder
up, the "Devices" folder lists the camera, and the camera chosen there opens again.
Import All downloads every picture into the folder picked in the panel, byte for byte
(cmp); Import All again into that folder asks "File Exists", whose new side describes the
camera's picture (the same file size as the old one), and Cancel leaves the files alone.
The bar's "Download Settings…" stores the destination "folders by file extension" (the
preferences file says so), and the next Import All puts the pictures into a "JPG"
folder. The Delete key, answered Delete, deletes the selected picture on the camera."""

import os
import shutil
import subprocess

import photos
from journey import (Session, browse_folder_camera, fill_folder_panel, is_enabled, main, press_shown_entry, require_tools,
                     shown_entries, stored_preference, wait_copies, wait_until)


def same(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def import_all_into(s, browser, folder):
    button = s.wait_control(browser, name="^Import All$", role="push button")
    wait_until(lambda: is_enabled(button), 30, "Import All to be enabled")
    # The panel is the window the press opens (not any window beside the browser).
    before = set(s.app_windows())
    s.press(button)
    panel = wait_until(lambda: sorted(set(s.app_windows()) - before), 30, "the folder panel")[0]
    fill_folder_panel(s, panel, "^" + s.title(panel) + "$", folder)


def journey():
    require_tools("cmp")
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        names = photos.camera_folder(camera, 3, (640, 480), distinct=3)
        for n in names:  # independent files (the folder's pictures are links to shared originals)
            path = os.path.join(camera, n)
            shutil.copyfile(path, path + ".tmp")
            os.replace(path + ".tmp", path)
        originals = {n: open(os.path.join(camera, n), "rb").read() for n in names}
        target = os.path.join(s.work, "target")
        sorted_target = os.path.join(s.work, "sorted")
        os.makedirs(target)
        os.makedirs(sorted_target)
        app, browser = browse_folder_camera(s, camera)
        shown_entries(s, browser, count=3, timeout=60)
        # Up to the "Devices" folder, which lists the camera, and back into the camera.
        s.key(browser, "ctrl+Up")
        s.wait_title(browser, "^Devices$", 60)
        _, entries = shown_entries(s, browser, count=1, timeout=60)
        assert list(entries) == ["Directory Browse"], "the Devices folder shows %r" % list(entries)
        press_shown_entry(s, browser, "Directory Browse", timeout=60, keys_follow=True)
        s.key(browser, "ctrl+Down")
        s.wait_title(browser, "^Directory Browse$", 60)
        shown_entries(s, browser, count=3, timeout=60)

        # Import All downloads every picture byte for byte.
        import_all_into(s, browser, target)
        wait_copies([(os.path.join(camera, n), os.path.join(target, n)) for n in names], 120,
                    "the three pictures downloaded byte for byte", same=same)
        assert sorted(os.listdir(target)) == names, "other files appeared: %r" % os.listdir(target)

        # Again into the same folder: the question shows the camera picture's size.
        s.activate(browser)
        import_all_into(s, browser, target)
        dialog = s.wait_window("^File Exists$", 120)
        def sizes_alike():
            # The files are alike: both sides name the same file size once the new side
            # is the camera's picture (a made-up path would read as no file).
            texts = [c.get_name() or "" for c in s.controls(dialog, role="label")]
            return any(texts.count(t) >= 2 for t in texts if t[:1].isdigit() and ("B" in t or "byte" in t))
        wait_until(sizes_alike, 60, "both sides of the question to name the same file size")
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window("^File Exists$")
        assert all(open(os.path.join(target, n), "rb").read() == originals[n] for n in names)

        # The download settings: the destination "folders by file extension".
        s.activate(browser)
        s.press(s.wait_control(browser, name="^Download Settings\u2026$", role="push button"))
        settings = s.wait_window("^Download Settings$", 60)
        # The pop-up's accessible name is the entry it shows.
        destination = s.wait_control(settings, name="^Into the chosen folder$", role="combo box")
        s.open_popup(destination)
        s.key(None, "Down", "Down", "Return")
        s.wait_control(settings, name="^Into folders by file extension$", role="combo box", timeout=20)
        s.press(s.wait_control(settings, name="^OK$", role="push button"))
        s.wait_no_window("^Download Settings$")
        wait_until(lambda: stored_preference(s, "ODImageCaptureDownloadKind") == 2, 30,
                   "the destination kind 2 in the preferences file")
        s.activate(browser)
        import_all_into(s, browser, sorted_target)
        jpg = os.path.join(sorted_target, "JPG")
        wait_copies([(os.path.join(camera, n), os.path.join(jpg, n)) for n in names], 120,
                    "the pictures in the JPG folder", same=same)

        # The Delete key deletes the selected picture on the camera.
        s.activate(browser)
        press_shown_entry(s, browser, names[0], count=3, timeout=60, keys_follow=True)
        s.key(browser, "Delete")
        s.wait_control(None, name=r"^Delete 1 picture from the camera\? This cannot be undone\.$", role="label",
                       doomed=lambda: None if os.path.exists(os.path.join(camera, names[0]))
                       else "%s already gone from the card" % names[0])
        s.press(s.wait_control(None, name="^Delete$", role="push button"))
        wait_until(lambda: not os.path.exists(os.path.join(camera, names[0])), 60,
                   lambda: "the picture deleted on the camera (left: %r)" % sorted(os.listdir(camera)), interval=0.5)
        assert all(os.path.exists(os.path.join(camera, n)) for n in names[1:]), "other pictures went too"
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
