"""A camera (libgphoto2's "Directory Browse" driver over a folder, named by OD_GPHOTO_PORTS)
is connected at launch: the question "The device ... is connected" answered with Browse
shows the camera's folder under "Devices" in a browser. Select All and Edit > Copy To…
download its pictures byte for byte (cmp); copied again over older files of the same
names with Replace and "Apply to All", the old files go to the Trash and Edit > Undo
brings them back; a picture put on the camera while it is shown appears in the browser;
Delete asks first, Cancel its default keeping the card as it was, and then removes the
pictures from the camera."""

import os
import shutil
import subprocess

import photos
from journey import (Session, browse_folder_camera, fill_copy_to_panel, is_checked, is_enabled, main, require_tools,
                     shown_entries, wait_copies, wait_until)

CONFLICT = "^File Exists$"


def same(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def journey():
    require_tools("exiftool", "cmp")
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        names = photos.camera_folder(camera, 3, (640, 480), distinct=3)
        # Independent files (the folder's pictures are links to shared originals).
        for n in names:
            path = os.path.join(camera, n)
            shutil.copyfile(path, path + ".tmp")
            os.replace(path + ".tmp", path)
        for n, exposure in zip(names, ("0.125", "2", "1/3")):
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-ExposureTime=" + exposure,
                            os.path.join(camera, n)], check=True)
        target = os.path.join(s.work, "target")
        os.makedirs(target)
        app, browser = browse_folder_camera(s, camera)
        shown_entries(s, browser, count=3)

        # Download everything into the folder.
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "Edit", "Copy To\u2026")
        fill_copy_to_panel(s, target)
        wait_copies([(os.path.join(camera, n), os.path.join(target, n)) for n in names], 120,
                    "the three pictures downloaded byte for byte", same=same)
        assert sorted(os.listdir(target)) == names, "other files appeared: %r" % os.listdir(target)

        # Older files of the same names, replaced for all, and brought back by Undo.
        old = {}
        for i, n in enumerate(names):
            path = os.path.join(target, n)
            with open(path, "wb") as f:
                f.write(b"older file %d" % i)
            old[n] = b"older file %d" % i
        s.activate(browser)
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "Edit", "Copy To\u2026")
        fill_copy_to_panel(s, target)
        dialog = s.wait_window(CONFLICT, 120)
        box = s.wait_control(dialog, name="^Apply to All$", role="check box")
        s.press(box)
        wait_until(lambda: is_checked(box), 10, "Apply to All to be checked")
        s.press(s.wait_control(dialog, name="^Replace$", role="push button"))
        wait_copies([(os.path.join(camera, n), os.path.join(target, n)) for n in names], 120,
                    "the older files replaced", same=same)
        trash = os.path.join(s.home, ".local", "share", "Trash", "files")
        assert sorted(os.listdir(trash)) == names, "the Trash holds %r" % os.listdir(trash)
        s.activate(browser)
        s.menu(browser, "Edit")
        undo = s.wait_control(browser, name="^Undo.*", role="menu item", menus=True)
        assert is_enabled(undo), "Undo is disabled after the download"
        s.press(undo)

        def restored():
            # Undo puts the newer file in the Trash before the older one comes back: a
            # name may be missing for a moment.
            for n in names:
                try:
                    with open(os.path.join(target, n), "rb") as f:
                        if f.read() != old[n]:
                            return False
                except FileNotFoundError:
                    return False
            return True
        wait_until(restored, 60, "Undo to bring the older files back", interval=0.5)

        # A picture put on the camera while it is shown appears after the camera's event.
        shutil.copyfile(os.path.join(camera, names[0]), os.path.join(camera, "added.jpg"))
        wait_until(lambda: "added.jpg" in shown_entries(s, browser, count=4, timeout=60)[1], 60,
                   "the added picture in the browser")

        # Delete asks first (a card has no Trash): Return answers Cancel, the default, and
        # the card keeps every picture; Delete then removes them from the camera.
        on_card = sorted(os.listdir(camera))

        def gone_unasked(held):
            """Pictures already gone from the card while its question is awaited."""
            gone = sorted(set(held) - set(os.listdir(camera)))
            return "%s already gone from the card" % ", ".join(gone) if gone else None
        question = r"^Delete 4 pictures from the camera\? This cannot be undone\.$"
        s.activate(browser)
        s.menu(browser, "Edit", "Select All")
        for answer in ("Cancel", "Delete"):
            s.menu(browser, "File")
            trash = s.wait_control(browser, name="^Move to Trash$", role="menu item", menus=True)
            assert is_enabled(trash), "Move to Trash is disabled for the camera's pictures"
            s.press(trash)
            asked = s.wait_control(None, name=question, role="label", doomed=lambda: gone_unasked(on_card))
            if answer == "Cancel":
                s.key(asked, "Return")
                wait_until(lambda: s.control(None, name=question, role="label") is None, 30, "the question to close")
                assert sorted(os.listdir(camera)) == on_card, "Cancel deleted %r from the card" % (
                    sorted(set(on_card) - set(os.listdir(camera))),)
                shown_entries(s, browser, count=4, timeout=30)
            else:
                s.press(s.wait_control(None, name="^Delete$", role="push button"))
        wait_until(lambda: not [n for n in os.listdir(camera) if n.endswith(".jpg")], 60,
                   lambda: "the pictures deleted from the camera (left: %r)" % sorted(os.listdir(camera)), interval=0.5)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
