"""Settings of the browser's Preview, Edit, Move Folders, Cache and Libraries sections
changed through the real Preferences window over a browser, each found by the window's
search and moved off its factory value (a switch turned, a number typed, a menu item
chosen): OK stores them (plistutil reads the preferences file); after a quit and a
relaunch each section shows its value; every one of them put back and Cancel pressed
leaves the preferences file byte for byte as it was. What four of them govern shows in
the relaunched browser over camera-size photos: Move to Trash asks first, and the photo
is in the freedesktop Trash once Trash is answered; the move-folder key copies instead of
moving (ls), and renames the copy when the name is taken (the file of that name left as
it was, sha256); three photos selected have three previews side by side, each matching
Pillow's downscaling of its own file (two at most by default); and with the cache kept
off the disk, the thumbnail store (sqlite3) holds no record of the folder browsed, where
it holds the first folder's; with the Pictures and Videos folders hidden, the folder tree
lists no "Media Library" (the accessibility tree), where it listed one before."""

import os

from PIL import Image

import photos
from browser_preview_picture_journey import photo, picture_error
from journey import Session, extents, full_size, is_showing, main, sha256, stored_preferences, wait_until
from preferences_sections_journey import (PAGES, change_setting, check_unchanged, file_state, find_setting,
                                          open_preferences, quit_program, shown_setting)
from thumbnail_store_journey import stored_thumbnails

# Section, the control's kind and its title or label, its factory value, the value chosen
# and the keys that choose it in a menu, the preferences file's key and the value stored.
SETTINGS = [
    ("Browser > Preview", "field", "Previews side by side:", "2", "4", (), "browser maximum previews", 4),
    ("Browser > Preview", "switch", "Cached preview first", True, False, (), "ODBrowserShowCachedPreviewFirst", False),
    ("Browser > Edit", "switch", "Ask before deleting", False, True, (), "ODBrowserAskDeletion", True),
    ("Browser > Edit", "menu", "After renaming select:", "The Renamed File", "The Next Item", ("Down",),
     "ODBrowserEditFilenameSelectionBehaviour", 1),
    ("Browser > Move Folders", "menu", "A shortcut:", "Move", "Copy", ("Down",), "browser copy  and move behaviour", 1),
    ("Browser > Move Folders", "switch", "Rename when the name is taken", False, True, (),
     "slideshow automatic rename", True),
    ("Browser > Cache", "field", "Disk cache limit:", "200 MiB", "400 MiB", (), "ODBrowserCacheDiskSize", 400),
    ("Browser > Cache", "switch", "Keep thumbnails and metadata on disk", True, False, (), "ODBrowserCacheOnDisk",
     False),
    ("Browser > Libraries", "switch", "Show the Pictures and Videos folders", True, False, (),
     "ODBrowserShowMediaLibrary", False),
]
BACK = {"Down": "Up"}
NAMES = ["shot0.jpg", "shot1.jpg", "shot2.jpg", "shot3.jpg"]
COLOURS = [(40, 90, 160), (170, 60, 40), (60, 150, 70), (150, 150, 40)]
MARKS = [(240, 220, 120), (120, 230, 200), (230, 140, 230), (90, 40, 160)]


def change_all(s, towards):
    """Each setting of the table found and changed to its factory value (towards 0) or to
    the value chosen (towards 1), from the other."""
    for section, kind, label, factory, chosen, keys, _, _ in SETTINGS:
        start, end = (chosen, factory) if towards == 0 else (factory, chosen)
        control = find_setting(s, kind, label)
        shown = shown_setting(kind, control)
        assert shown == start, "%s: %r shows %r, not %r" % (section, label, shown, start)
        change_setting(s, kind, control, end, keys if towards else tuple(BACK[k] for k in keys))


def journey():
    with Session(accessibility=True) as s:
        shelf, later, keep = (os.path.join(s.home, "Pictures", n) for n in ("shelf", "later", "keep"))
        for folder in (shelf, later, keep):
            os.makedirs(folder)
        for i in range(3):
            Image.new("RGB", (320, 240), (200, 120 + i * 20, 40)).save(os.path.join(shelf, "shot%d.jpg" % i), quality=85)
        # The move folder already holds a file of the name the copy takes.
        taken = os.path.join(keep, "shot0.jpg")
        Image.new("RGB", (64, 48), (250, 250, 250)).save(taken)
        taken_digest = sha256(taken)
        # Camera-size photos, each of its own colours, so that each preview shows which.
        size = (6000, 4000) if full_size() else (600, 400)
        originals = []
        for i, (colour, mark) in enumerate(zip(COLOURS, MARKS)):
            path = os.path.join(later, "shot%d.jpg" % i)
            photo(size, colour, mark).save(path, quality=95)
            originals.append(Image.open(path).convert("RGB"))

        app = s.launch("-browser", shelf)
        browser = s.wait_window("^shelf$")
        wait_until(lambda: len(stored_thumbnails(s, shelf)) == 3, 60, "the first folder's thumbnails stored")
        # The folder tree lists the Pictures and Videos library from the factory.
        s.wait_control(browser, name="^Media Library$", role="table cell", showing=False)
        open_preferences(s, browser)
        change_all(s, 1)
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        def wrong():
            stored = stored_preferences(s)
            return [(key, stored.get(key)) for *_, key, value in SETTINGS if stored.get(key) != value]
        try:
            wait_until(lambda: not wrong(), 30, "every setting stored")
        except TimeoutError:
            print("stored wrongly:", wrong())
            raise
        quit_program(s, browser, app)
        assert not wrong(), "stored wrongly after the quit: %s" % wrong()
        # Ctrl+3 is the key of slot 2, whose folder is stored as the window keeps it.
        photos.keep_move_folders(s, {2: keep})

        app = s.launch("-browser", later)
        browser = s.wait_window("^later$")
        photos.click_first_thumbnail(s, browser, 4)
        # With "Show the Pictures and Videos folders" off the tree, listing its folders
        # (the one browsed among them), lists no library.
        s.wait_control(browser, name="^later$", role="table cell", showing=False)
        libraries = s.controls(browser, name="^Media Library$", role="table cell")
        assert not libraries, "with \"Show the Pictures and Videos folders\" off the folder tree lists %d " \
            "\"Media Library\" entries" % len(libraries)
        # Each section shows its value after the relaunch. The window closed once with
        # nothing changed notes where it stood; then every value put back and Cancel
        # leave the file as it was.
        open_preferences(s, browser)
        for section, kind, label, _, chosen, *_ in SETTINGS:
            shown = shown_setting(kind, find_setting(s, kind, label))
            assert shown == chosen, "%s: %r shows %r after the relaunch" % (section, label, shown)
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        state = file_state(s)
        open_preferences(s, browser)
        change_all(s, 0)
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        check_unchanged(s, state)

        # The move-folder key copies: the photo stays, and its copy is in the folder under
        # another name beside the file that held the name, which is left as it was.
        photos.click_first_thumbnail(s, browser, 4)
        s.key(browser, "ctrl+3")
        wait_until(lambda: len(os.listdir(keep)) == 2, 60, "the photo copied into the move folder beside the other")
        left = sorted(os.listdir(later))
        assert left == NAMES, "the photo was moved, not copied: %s left" % left
        assert sha256(taken) == taken_digest, "the file that held the name was changed"
        (copy,) = [os.path.join(keep, n) for n in os.listdir(keep) if n != "shot0.jpg"]
        wait_until(lambda: sha256(copy) == sha256(os.path.join(later, "shot0.jpg")), 30, "the copy's bytes")

        # Move to Trash asks first.
        photos.click_first_thumbnail(s, browser, 4)
        s.wait_control("^later$", name="Item 1 selected of 4 items", role="label", timeout=30)
        s.menu(browser, "File", "Move to Trash")
        s.wait_control(None, name="Do you really want to trash the selected file.*", timeout=30)
        s.press(s.wait_control(None, name="Trash", role="push button"))
        trashed = os.path.join(s.home, ".local", "share", "Trash", "files", "shot0.jpg")
        wait_until(lambda: os.path.exists(trashed) and "shot0.jpg" not in os.listdir(later), 30,
                   "the photo in the Trash")

        # The three photos left, selected, have a preview each side by side. The browser
        # lists three before the first is clicked: the trashed photo's thumbnail may still
        # be on screen for a moment after the file has gone.
        s.wait_control("^later$", name=r".* of 3 items", role="label", timeout=30)
        photos.click_first_thumbnail(s, browser, 3)
        s.wait_control("^later$", name="Item 1 selected of 3 items", role="label", timeout=30)
        s.key(browser, "shift+Right", "shift+Right")
        s.wait_control("^later$", name=r"Items .*\(#3\) selected of 3 items", role="label", timeout=30)
        pane = s.control("^later$", name="Preview Picture")
        if pane is None or not is_showing(pane):
            s.press(s.wait_control("^later$", name="Preview", role="check box"))

        def previews():
            views = [c for c in s.controls("^later$", name="Preview Picture") if is_showing(c)]
            return sorted(views, key=lambda c: extents(c)[0]) if len(views) == 3 else None

        def each_shows_its_photo():
            views = previews()
            if not views:
                return False
            shot = s.screenshot(os.path.join(s.dir, "previews.png"))
            return all(picture_error(shot, extents(v), originals[i + 1]) <= 3 for i, v in enumerate(views))
        wait_until(each_shows_its_photo, 60, "three previews side by side, each of its photo")
        quit_program(s, browser, app)

        # Nothing of the second folder went into the store; the first folder's records stay.
        assert not stored_thumbnails(s, later), "the store holds the second folder's thumbnails"
        assert len(stored_thumbnails(s, shelf)) == 3
        print("%d settings of %d browser sections stored and shown after a relaunch; Cancel left the file as it was;"
              " the trash asked, the key copied, three previews shown, the store kept nothing" % (len(SETTINGS), len({r[0] for r in SETTINGS})))


if __name__ == "__main__":
    main(journey)
