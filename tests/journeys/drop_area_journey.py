"""The drop area as a user collects photos from several folders in it: View > Show Drop
Area, three photos dragged onto it from another program (an XDND drag source, as a file
manager is one); its context menu's Save Selection… writes them to a text file (read
here: the header "base path:droparea" and one path a line); Open Selection… on a saved
selection of four paths whose fourth is gone adds the three others and says "3 items of
4 …"; Copy with Index To… copies the six collected photos into a folder (compared byte
for byte with the sources) and Edit > Undo takes the copies back."""

import filecmp
import os
import subprocess
import sys

import photos
from journey import Session, extents, idle_before, main, text, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


def journey():
    with Session(accessibility=True) as s:
        camera = os.path.join(s.home, "Pictures", "camera")
        shot = [os.path.join(camera, n) for n in photos.camera_folder(camera, 5, (320, 240), distinct=5)]
        other = os.path.join(s.home, "Pictures", "other")
        # Files of their own (with grain), not hard links of the camera's: a copy takes
        # entries that reach one file once.
        kept = [os.path.join(other, n)
                for n in photos.camera_folder(other, 3, (320, 240), distinct=3, name="OTHER_%d.jpg", grain=2)]

        s.launch("-browser", camera)
        browser = s.wait_window("^camera$")
        s.menu(browser, "View", "Show Drop Area")
        # The view, not the tool strip's button of the same name.
        area = wait_until(lambda: next((c for c in s.controls(browser, name="Drop Area")
                                        if c.get_role_name() not in ("check box", "toggle button", "push button")
                                        and extents(c)[3] > 40), None), 30, "the drop area to open", interval=0.3)
        x, y, w, h = extents(area)

        def drop(path):
            return subprocess.run([sys.executable, os.path.join(HERE, "xdnd_source.py"), str(browser),
                                   str(x + w // 2), str(y + h // 2), path],
                                  env=s.env(), capture_output=True, timeout=90).returncode
        for path in shot[:3]:
            assert drop(path) == 0, "the drop of %s was not accepted" % path

        def context_command(downs):
            """Opens the drop area's menu at its top left corner (its cells fill the strip, a
            scroller may run along its bottom; the menu is the same on a cell) and chooses
            the entry that many steps down (a pop-up menu's items are not on the
            accessibility bus)."""
            s.activate(browser)
            shown = set(s.app_windows())
            s.hold_at(x + 8, y + 8, lambda: set(s.app_windows()) - shown, "the drop area's context menu",
                      30, button=3)
            s.key(None, *(["Down"] * downs), "Return")

        # Save Selection… is the fourth entry (Move To…, Copy To…, Copy with Index To…).
        saved = os.path.join(s.work, "collected.txt")
        context_command(4)
        panel = wait_until(lambda: [v for v in s.app_windows() if v != browser], 30, "the save panel")[0]
        s.key(panel, "ctrl+a")
        s.type(panel, saved)
        s.key(panel, "Return")
        wait_until(lambda: os.path.exists(saved), 30, "the saved selection",
                   doomed=idle_before(s, lambda: os.path.exists(saved), "the saved selection"))
        with open(saved, encoding="utf-8") as f:
            lines = f.read().split("\n")
        assert lines[0] == "base path:droparea" and lines[-1] == "", lines
        assert sorted(lines[1:-1]) == sorted(shot[:3]), lines

        # A saved selection of four, one of them gone: three come back, and the user is told.
        restore = os.path.join(s.work, "restore.txt")
        with open(restore, "w", encoding="utf-8") as f:
            f.write("base path:/elsewhere\n" + "".join(p + "\n" for p in kept + [os.path.join(other, "gone.jpg")]))
        context_command(5)
        panel = wait_until(lambda: [v for v in s.app_windows() if v != browser], 30, "the open panel")[0]
        s.key(panel, "ctrl+a")
        s.type(panel, restore)
        s.key(panel, "Return")
        told = s.wait_control(None, name=r"3 items of 4 drop area items are restored\..*", role="label", timeout=30)
        assert "not found at the stored path" in text(told)
        s.press(s.wait_control(None, name="OK", role="push button"))

        # Copy with Index To… copies the six collected photos.
        target = os.path.join(s.work, "indexed")
        os.makedirs(target)
        context_command(3)
        panel = wait_until(lambda: [v for v in s.app_windows() if v != browser], 30, "the folder panel")[0]
        s.key(panel, "ctrl+a")
        s.type(panel, target)
        s.key(panel, "Return")
        wait_until(lambda: len(os.listdir(target)) == 6, 60, "six copies", interval=0.5,
                   doomed=idle_before(s, lambda: len(os.listdir(target)) == 6, "six copies"))
        sources = shot[:3] + kept

        def all_copied():
            copies = [os.path.join(target, n) for n in os.listdir(target)]
            return all(any(filecmp.cmp(c, src, shallow=False) for src in sources) for c in copies) and \
                all(any(filecmp.cmp(c, src, shallow=False) for c in copies) for src in sources)
        wait_until(all_copied, 30, "the copies to hold the collected photos", interval=0.5,
                   doomed=idle_before(s, all_copied, "the copies to hold the collected photos"))
        s.menu(browser, "Edit")
        s.press(s.wait_control(browser, name="Undo.*", role="menu item", menus=True))
        idle = idle_before(s, lambda: os.listdir(target) == [], "the copies taken back")
        wait_until(lambda: os.listdir(target) == [], 60, "the copies taken back", interval=0.5,
                   doomed=lambda: "Undo took away a source: %s" % [p for p in sources if not os.path.exists(p)]
                   if not all(os.path.exists(p) for p in sources) else idle())
        assert all(os.path.exists(p) for p in sources)


if __name__ == "__main__":
    main(journey)
