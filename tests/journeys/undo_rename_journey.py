"""Undo in the browser after a rename by pattern, as a user meets it: two photos are pasted
into the Pictures folder (Go > Enclosing Folder, Ctrl+V of the file list xclip offers),
the browser goes back to the camera folder, every photo is selected and renamed by
pattern. The Edit menu then offers "Undo Rename N Files"; Ctrl+Z gives every photo its
old name (each file followed by its inode) and deletes nothing, neither here nor among the
pasted copies. The next Undo item names the paste's folder, which the window does not
show; choosing it moves the two copies into the session's Trash, each with its
.trashinfo, and never deletes them."""

import os
import re
import shutil

from PIL import Image

import photos
from journey import Session, full_size, idle_before, is_enabled, main, require_tools, wait_progress, wait_until
from rename_by_pattern_journey import NAME, capture_date, fill_trip_pattern


def inode_map(folder):
    """Each file's inode and name from one whole scan. The program renames while this
    looks, so a scan in which a listed name is gone before its stat is taken again."""
    while True:
        try:
            return {os.stat(os.path.join(folder, n)).st_ino: n
                    for n in os.listdir(folder) if not n.startswith(".")}
        except FileNotFoundError:
            continue


def undo_item(s, browser, pattern):
    """Opens the Edit menu and answers its Undo item, whose text must match the pattern."""
    s.menu(browser, "Edit")
    item = s.wait_control(browser, name="Undo.*", role="menu item", menus=True)
    wait_until(lambda: re.fullmatch(pattern, item.get_name()), 10,
               "the Undo item to read %r (it reads %r)" % (pattern, item.get_name()))
    assert is_enabled(item), "%r is disabled" % item.get_name()
    return item


def journey():
    require_tools("exiftool", "xclip")
    count = 500 if full_size() else 12
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        folder = os.path.join(pictures, "trip")
        names = photos.camera_folder(folder, count, (320, 240), distinct=6)
        photos.set_capture_dates(folder, names, capture_date, s.dir)
        shutil.rmtree(os.path.join(pictures, ".trip-originals"))
        before = inode_map(folder)
        assert len(before) == count, "the photos share inodes"
        source = os.path.join(s.work, "source")
        os.makedirs(source)
        copied = []
        for i in range(2):
            copied.append(os.path.join(source, "pasted_%d.jpg" % i))
            Image.new("RGB", (64, 48), (200, 40 * i, 90)).save(copied[-1], "JPEG")

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^trip$", min_width=800)
        _, _, w, h = s.geometry(browser)

        # The paste into another folder, the way a file manager's copy offers the files.
        s.menu(browser, "Go", "Enclosing Folder")
        s.wait_title(browser, "^Pictures$")
        listing = "".join("file://%s\r\n" % p for p in copied).encode()
        s.spawn(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"], input=listing)
        wait_until(lambda: "text/uri-list" in s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                                    check=False), 10, "the file list on the clipboard")
        s.menu(browser, "Edit", "Paste")
        pasted = [os.path.join(pictures, os.path.basename(p)) for p in copied]
        wait_until(lambda: all(os.path.exists(p) for p in pasted), 60, "the two copies in Pictures",
                   doomed=idle_before(s, lambda: all(os.path.exists(p) for p in pasted), "the two copies in Pictures"))
        s.key(browser, "ctrl+bracketleft")
        s.wait_title(browser, "^trip$")

        # Rename by pattern, then its undo by the menu's name and Ctrl+Z.
        s.click(w // 2, h // 2, window=browser, keys_follow=True)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Rename by Pattern\u2026")
        dialog = s.wait_window("^Rename$")
        fill_trip_pattern(s, dialog)
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        # A photo may be away from the folder for a moment while it moves; one back under a
        # name of neither side is wrong for good.
        def renaming_doomed(found):
            found = dict(found)
            wrong = [n for ino, n in found.items() if ino in before and n != before[ino] and not NAME.match(n)]
            return wrong and "%d photos renamed against the pattern, such as %r" % (len(wrong), wrong[0])

        def left(found):
            names = [n for _, n in found if not NAME.match(n)]
            return "%d of %d photos not renamed, such as %r" % (len(names), count, names[:3])
        wait_progress(lambda: tuple(sorted(inode_map(folder).items())),
                      lambda found: all(NAME.match(n) for _, n in found), 600 if full_size() else 300,
                      "every photo renamed by the pattern", doomed=renaming_doomed, stall=30, interval=0.5,
                      shown=left)
        renamed = inode_map(folder)
        assert set(renamed) == set(before), "the rename changed the files themselves"

        undo_item(s, browser, "Undo Rename %d Files" % count)
        s.key(None, "Escape")
        s.key(browser, "ctrl+z")
        def undo_doomed(found):
            found = dict(found)
            wrong = [n for ino, n in found.items() if ino in before and n not in (before[ino], renamed[ino])]
            return wrong and "%d photos given a third name, such as %r" % (len(wrong), wrong[0])

        def still_renamed(found):
            found = dict(found)
            names = [(found.get(ino), old) for ino, old in before.items() if found.get(ino) != old]
            return "%d of %d photos without their old names, such as %r (expected %r)" % (
                len(names), count, names[0][0] if names else None, names[0][1] if names else None)
        wait_progress(lambda: tuple(sorted(inode_map(folder).items())), lambda found: dict(found) == before, 300,
                      "every photo's old name back", doomed=undo_doomed, stall=20, interval=0.5, shown=still_renamed)
        for p in pasted:
            assert os.path.exists(p), "the undo of the rename took %s" % p

        # The next undo acts on the paste in Pictures, which this window does not show: the
        # menu names it; its copies go to the Trash.
        item = undo_item(s, browser, "Undo .+ in \u201cPictures\u201d")
        s.press(item)
        trash = os.path.join(s.home, ".local", "share", "Trash")
        for p in pasted:
            name = os.path.basename(p)
            wait_until(lambda: os.path.exists(os.path.join(trash, "files", name)), 60, "%s in the Trash" % name)
            with open(os.path.join(trash, "info", name + ".trashinfo")) as f:
                info = f.read()
            assert "Path=" + p in info, "the .trashinfo of %s: %r" % (name, info)
            assert not os.path.exists(p), "%s is still in Pictures" % name
        assert inode_map(folder) == before, "the photos moved again"

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
