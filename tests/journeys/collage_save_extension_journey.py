"""The collage's save panel takes the extension typed: File > New Collage, Ctrl+S and the
name "c1.odcollage" typed while the panel's filter shows the package kind writes one file
c1.odcollage (`file` does not call it a directory) and no package folder; the window is
titled after it."""

import os

from journey import Session, idle_before, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "trip")
        os.makedirs(folder)
        s.launch("-ODEnableCollageMaker", "YES", "-browser", folder)
        browser = s.wait_window("^trip$")
        s.menu(browser, "File", "New Collage")
        win = s.wait_window("^Untitled")
        s.activate(win)
        s.key(win, "ctrl+s")
        panel = s.wait_window("^Save As$")
        target = os.path.join(folder, "c1.odcollage")
        s.key(panel, "ctrl+a")
        s.type(panel, target)
        s.key(panel, "Return")
        wait_until(lambda: os.path.exists(target) and "c1" in s.title(win), 60, "c1.odcollage to be written",
                   doomed=idle_before(s, lambda: os.path.exists(target) and "c1" in s.title(win),
                                      "c1.odcollage to be written"))
        kind = s.run(["file", "-b", target]).strip()
        assert kind != "directory" and os.path.isfile(target), "c1.odcollage was written as %r" % kind
        assert sorted(os.listdir(folder)) == ["c1.odcollage"], \
            "the folder holds %s, not the one file" % sorted(os.listdir(folder))


if __name__ == "__main__":
    main(journey)
