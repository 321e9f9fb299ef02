"""Preferences > General > External Editors: Add… takes an application entry (a
".desktop" file whose Exec line names a script that records its arguments); OK stores the
list. In the browser, File > Open With > the entry's name starts that script with the
selected photo's path as one argument, although the name holds blanks, quotes and a
semicolon: no shell ever reads it."""

import os
import stat

from journey import Session, full_size, main, stored_preferences, text, wait_until

NAME = 'my "best" photo\'s; echo hacked.jpg'


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        record = os.path.join(s.work, "record.txt")
        script = os.path.join(s.work, "record-args")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done > "%s"\n' % record)
        os.chmod(script, stat.S_IRWXU)
        entry = os.path.join(s.work, "Recorder.desktop")  # the menu names an entry by its file
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\n" % script)

        folder = os.path.join(s.work, "shots")
        os.makedirs(folder)
        size = (1600, 1200) if full_size() else (160, 120)
        photo = os.path.join(folder, NAME)
        Image.new("RGB", size, (90, 140, 60)).save(photo, "JPEG")
        start = os.path.join(s.work, "start.png")
        Image.new("RGB", (64, 48), (40, 90, 160)).save(start)

        app = s.launch(start)
        win = s.wait_window(r"start\.png")
        s.key(win, "ctrl+comma")
        prefs = s.wait_window("^General$")
        field = s.wait_control(prefs, name="Search", role="text")
        s.press(field, keys_follow=True)
        before = set(s.app_windows())
        s.type(None, "External Editors")
        wait_until(lambda: text(field) == "External Editors", 10, "the search text")
        # The found paths come in a list of their own under the field; Down moves into it.
        wait_until(lambda: set(s.app_windows()) - before, 20, "the list of found paths")
        s.key(None, "Down")
        s.key(None, "Return")
        s.press(s.wait_control(prefs, name="Add…", role="push button"))
        panel = s.wait_window("^Choose an Application$")
        s.key(panel, "ctrl+a")
        s.type(panel, entry)
        s.key(panel, "Return")
        s.wait_no_window("^Choose an Application$")
        s.wait_control(prefs, name="Recorder", role="list item")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        wait_until(lambda: "ODExtenralEditors" in stored_preferences(s), 30, "the editors in the preferences file")
        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0

        app = s.launch("-browser", folder)
        browser = s.wait_window("^shots$")
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "File", "Open With", "Recorder")
        wait_until(lambda: os.path.exists(record) and open(record).read().endswith("\n"), 30,
                   "the editor to record its arguments")
        lines = open(record).read().splitlines()
        assert lines == [photo], "the editor got %r" % lines
        assert not os.path.exists(os.path.join(s.work, "hacked"))
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app) == 0


if __name__ == "__main__":
    main(journey)
