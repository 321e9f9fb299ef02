"""The File Manager page of the real Preferences window: Add… chooses a folder through the
folder panel, the commands "quarterturn depending on EXIF" and "Open" are ticked and OK is
clicked. dbus-monitor on the session bus hears "FolderListChanged" once, and plistlib reads
the file managers' settings file: the folder and the commands [1, 5] (the order of the
list). The page shown again lists the folder with both commands ticked; Restore Defaults
and OK empty the lists and tell the extension again."""

import os
import plistlib
import subprocess

from PIL import Image

from journey import Session, fill_folder_panel, is_checked, main, quiet_since, wait_until
from preferences_sections_journey import PAGES, open_preferences

INTERFACE = "com.quenbright.ordalith9.FileManagerIntegration"
PANEL = "^Select a Folder for the File Manager$"


def command_box(s, prefs, name):
    """The pane's check box of the command (the page buttons of the tool bar are check
    boxes too, and one of them is also called "Open")."""
    def find():
        boxes = [c for c in s.controls(prefs, name="^%s$" % name, role="check box")
                 if c.get_parent() is None or c.get_parent().get_role_name() != "tool bar"]
        return boxes[0] if boxes else None
    return wait_until(find, 30, "the check box %r" % name)


def journey():
    with Session(accessibility=True) as s:
        watched = os.path.join(s.work, "Watched Photos")
        os.makedirs(watched)
        picture = os.path.join(s.work, "plain.png")
        Image.new("RGB", (32, 24), (90, 90, 90)).save(picture)
        log = open(os.path.join(s.dir, "dbus-monitor-integration.log"), "w")
        monitor = subprocess.Popen(["dbus-monitor", "--session", "type='signal',interface='%s'" % INTERFACE],
                                   env=s.env(), stdout=log, stderr=subprocess.STDOUT)
        s._processes.append(monitor)

        def signals():
            log.flush()
            with open(log.name, errors="replace") as f:
                return f.read().count("member=FolderListChanged")

        settings = os.path.join(s.home, ".config", "Ordalith", "FileManagerIntegration.plist")

        def stored():
            if not os.path.exists(settings):
                return None
            with open(settings, "rb") as f:
                values = plistlib.load(f)
            return values.get("ODFinderSyncFolderList"), values.get("ODFinderSyncCommands")

        app = s.launch(picture)
        win = s.wait_window(r"plain\.png")
        open_preferences(s, win)
        s.press(s.wait_control(PAGES, name="^File Manager$"))
        prefs = s.wait_window("^File Manager$")
        s.press(s.wait_control(prefs, name="^Add…$", role="push button"))
        panel = s.wait_window(PANEL)
        fill_folder_panel(s, panel, PANEL, watched)
        wait_until(lambda: s.controls(prefs, name="^Watched Photos$"), 10, "the folder listed")
        for name in ("quarterturn depending on EXIF", "Open"):
            box = command_box(s, prefs, name)
            s.press(box)
            wait_until(lambda: is_checked(box), 10, "%r ticked" % name)
        assert signals() == 0, "told before OK"
        s.press(s.wait_control(prefs, name="^OK$", role="push button"))
        s.wait_no_window(PAGES)
        try:
            wait_until(lambda: stored() == ([watched], [1, 5]), 30, "the folder and the commands stored")
        except TimeoutError:
            print("stored:", stored(), watched)
            raise
        since = []
        wait_until(lambda: quiet_since(since, signals() >= 1), 30, "FolderListChanged on the session bus")
        assert signals() == 1, "FolderListChanged was sent %d times" % signals()

        # Shown again: the folder and the ticks; the factory values and OK empty the lists.
        open_preferences(s, win)
        s.press(s.wait_control(PAGES, name="^File Manager$"))
        prefs = s.wait_window("^File Manager$")
        s.wait_control(prefs, name="^Watched Photos$")
        assert is_checked(command_box(s, prefs, "Open"))
        assert not is_checked(command_box(s, prefs, "Show in Browser"))
        s.press(s.wait_control(prefs, name="^Restore Defaults$", role="push button"))
        s.press(s.wait_control(prefs, name="^OK$", role="push button"))
        s.wait_no_window(PAGES)
        wait_until(lambda: stored() == ([], []), 30, "the lists emptied")
        since = []
        wait_until(lambda: quiet_since(since, signals() >= 2), 30, "FolderListChanged again")
        assert signals() == 2, "FolderListChanged was sent %d times in all" % signals()
        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"
        print("the folder and commands 1 and 5 stored, the extension told once per OK, the defaults empty the lists")


if __name__ == "__main__":
    main(journey)
