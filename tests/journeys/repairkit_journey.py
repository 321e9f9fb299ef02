"""repairkit, the maintenance program, on a home of its own: Repair, answered Trash,
moves the program's preference items to the Trash (the files and their .trashinfo in
the home Trash, the items gone from their folders, others left) and says how many;
Uninstall, answered Uninstall, moves the user's own program and its supporting files;
with the program running (its name owned on the session bus), both buttons show the
running alert after their question and change nothing."""

import os
import plistlib
import re

from journey import Session, is_enabled, is_showing, main, require_tools, text, wait_until

NAME = "com.quenbright.ordalith9"


def make(path):
    """A file at path; a preferences file is one the program can read (an unreadable one
    is set aside at its start, with a note)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(plistlib.dumps({}) if path.endswith(".plist") else b"x")


def journey():
    require_tools("gdbus")
    with Session(accessibility=True) as s:
        env = s.env()
        config, data = env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"]
        trash = os.path.join(data, "Trash")
        kept = os.path.join(config, "Ordalith", "FileManagerIntegration.plist")
        items = [os.path.join(config, "Ordalith", NAME + ".plist"), os.path.join(config, NAME + ".state", "x")]
        program = os.path.join(s.home, ".local", "bin", "ordalith")
        supporting = os.path.join(data, "Ordalith", "Rename", "r")
        for path in items + [kept, program, supporting]:
            make(path)
        repairkit = os.path.join(os.path.dirname(s.program), "repairkit")
        kit = s.spawn([repairkit])
        win = s.wait_window("^repairkit$")

        def answer(button, message=None):
            """Presses the button of the alert now shown (its message checked first)."""
            if message is not None:
                wait_until(lambda: s.control(None, name=re.escape(message), role="label"),
                           30, "the alert saying: " + message)
            # The alert's button, not the window's of the same name: the alert is the later
            # of the program's top-level windows, and the window's buttons are disabled while
            # it is up (on a loaded machine the alert's controls come a moment after its
            # text, and the window's button, pressed then, did nothing).
            s.press(wait_until(lambda: ([c for c in s.controls(None, name="^%s$" % button, role="push button")
                                         if is_showing(c) and is_enabled(c)] or [None])[-1], 30,
                               "the alert's " + button))

        def trashed(name):
            return (os.path.exists(os.path.join(trash, "files", name)) and
                    os.path.exists(os.path.join(trash, "info", name + ".trashinfo")))

        s.press(s.wait_control(win, name="^Repair$", role="push button"))
        answer("Trash", "Should the Ordalith preferences be trashed?")
        answer("OK", "2 preferences files was moves to the trash.")
        assert trashed(NAME + ".plist") and trashed(NAME + ".state"), os.listdir(os.path.join(trash, "files"))
        assert not os.path.exists(items[0]) and not os.path.exists(os.path.dirname(items[1]))
        assert os.path.exists(kept) and os.path.exists(program)
        shown = text(s.wait_control(win, name="^Information$", role="text"))
        assert "Trashed file/folder: " + items[0] in shown, shown

        s.press(s.wait_control(win, name="^Uninstall$", role="push button"))
        answer("Uninstall", "Do you really want to uninstall the Ordalith and all supporting files?")
        answer("OK", "Ordalith and it's supporting files have been moved to trash successfully.")
        assert trashed("ordalith") and trashed("Ordalith"), os.listdir(os.path.join(trash, "files"))
        assert not os.path.exists(program) and not os.path.exists(os.path.dirname(os.path.dirname(supporting)))

        # The program running: its questions, then the running alert, and nothing moved.
        make(items[0])
        make(program)
        s.launch()
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)
        before = sorted(os.listdir(os.path.join(trash, "files")))
        for button, confirm in (("Repair", "Trash"), ("Uninstall", "Uninstall")):
            s.press(s.wait_control(win, name="^%s$" % button, role="push button"))
            answer(confirm)
            answer("OK", "Ordalith is still running. Please quit the app first.")
            wait_until(lambda: s.control(None, name="^OK$", role="push button") is None, 30, "the alert closed")
        assert os.path.exists(items[0]) and os.path.exists(program)
        assert sorted(os.listdir(os.path.join(trash, "files"))) == before
        assert kit.poll() is None, "repairkit ended during the journey"


if __name__ == "__main__":
    main(journey)
