"""A camera import that runs out of room: the program runs in a mount namespace of its own
(unshare) in which the import folder is a tmpfs with room for two of the card's six
pictures, with "delete after downloading" set in the download settings. Import All asks
first whether to delete the pictures after downloading them; Return (Cancel, the
default) imports nothing. Asked again and answered "Delete After Downloading", the import
stops at the third picture with an alert naming it and the reason, and listing the two
imported; the folder (read through the program's /proc root) holds exactly those two,
byte for byte (cmp), and no partial file; the card lost only those two, the other four
are there as they were."""

import os
import re
import subprocess
import sys

import photos
from journey import SKIP, Session, fill_folder_panel, is_enabled, is_showing, main, require_tools, shown_entries, wait_until
from scan_pages_journey import set_preferences

COUNT = 6


def same(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def small_file_system_possible():
    """Whether a mount namespace of this user may mount a tmpfs (user namespaces allowed)."""
    try:
        return subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def journey():
    require_tools("cmp", "unshare")
    if not small_file_system_possible():
        # A file-system capability of the machine, as the tests that need a second file
        # system have: without it the road cannot be driven here.
        print("no tmpfs can be mounted in a user namespace here")
        sys.exit(SKIP)
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        names = photos.camera_folder(camera, COUNT, (320, 240), distinct=1)
        # Independent files of one size, and a copy of each to compare with.
        kept = os.path.join(s.work, "kept")
        os.makedirs(kept)
        for n in names:
            with open(os.path.join(camera, n), "rb") as f:
                data = f.read()
            os.unlink(os.path.join(camera, n))
            for folder in (camera, kept):
                with open(os.path.join(folder, n), "wb") as f:
                    f.write(data)
        page = 4096
        blocks = (len(data) + page - 1) // page
        room = (2 * blocks + blocks // 2) * page
        target = os.path.join(s.work, "import")
        os.makedirs(target)
        os.environ["OD_GPHOTO_PORTS"] = "disk:" + camera
        set_preferences(s, ODImageCaptureDeleteAfterDownload=True)

        mount = 'mount -t tmpfs -o size=%d tmpfs "$1" && shift && exec "$@"' % room
        app = s.launch(under=("unshare", "-rm", "sh", "-c", mount, "sh", target))
        inside = "/proc/%d/root%s" % (app.pid, target)
        s.wait_control(None, name='^The device "Directory Browse" is connected. Do you want to browse images\\?$',
                       role="label", timeout=60)
        s.press(s.wait_control(None, name="^Browse$", role="push button"))
        browser = s.wait_front_window("^Directory Browse$", min_width=600, timeout=60)
        shown_entries(s, browser, count=COUNT, timeout=60)
        question = r"^Delete %d pictures from the camera after downloading them\? This cannot be undone\.$" % COUNT

        def import_all():
            button = s.wait_control(browser, name="^Import All$", role="push button")
            wait_until(lambda: is_enabled(button), 30, "Import All to be enabled")
            before = set(s.app_windows())
            s.press(button)
            panel = wait_until(lambda: sorted(set(s.app_windows()) - before), 30, "the folder panel")[0]
            fill_folder_panel(s, panel, "^" + s.title(panel) + "$", target)
            return s.wait_control(None, name=question, role="label", timeout=60, doomed=moved_unasked)

        def moved_unasked():
            """The import already under way while its question is awaited: pictures gone
            from the card, or arrived in the folder."""
            gone = sorted(set(names) - set(os.listdir(camera)))
            if gone:
                return "%s already gone from the card" % ", ".join(gone)
            arrived = sorted(os.listdir(inside))
            return "%s already imported" % ", ".join(arrived) if arrived else None

        s.key(import_all(), "Return")
        wait_until(lambda: s.control(None, name=question, role="label") is None, 30, "the question to close")
        assert os.listdir(inside) == [], "Cancel imported %r" % os.listdir(inside)

        s.activate(browser)
        import_all()
        s.press(s.wait_control(None, name="^Delete After Downloading$", role="push button"))
        failed = re.escape(names[2])
        alert = s.wait_control(None, name="^\u201c%s\u201d could not be imported: No space left on device\\.$" % failed,
                               role="label", timeout=120)
        told = " ".join(c.get_name() or "" for c in s.controls(None, role="label"))
        assert "Imported: %s, %s." % (names[0], names[1]) in told, "the alert does not list the two imported: %r" % told
        assert sorted(os.listdir(inside)) == names[:2], "the folder holds %r" % sorted(os.listdir(inside))
        for n in names[:2]:
            assert same(os.path.join(inside, n), os.path.join(kept, n)), "%s differs from the camera's" % n
        s.press(s.wait_control(None, name="^OK$", role="push button"))
        told_once = re.escape(alert.get_name())
        wait_until(lambda: not any(is_showing(c) for c in s.controls(None, name=told_once, role="label")), 30,
                   "the alert to close")
        # Only the pictures that arrived whole left the card; the rest are as they were.
        wait_until(lambda: sorted(os.listdir(camera)) == names[2:], 60,
                   lambda: "the card to hold %r (it holds %r)" % (names[2:], sorted(os.listdir(camera))), interval=0.5)
        for n in names[2:]:
            assert same(os.path.join(camera, n), os.path.join(kept, n)), "%s changed on the card" % n
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
