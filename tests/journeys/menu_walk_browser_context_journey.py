"""The browser's context menus on a folder of three small photos, the first selected: the
thumbnails' menu (a secondary click on the selected photo) and the folder tree's (on the
photos' folder), each item they show chosen in turn on a fresh window with the effect
menu_walk_effects.py's table wants, and the program stays up. A move folder is set, so
that Move to, Copy to and Make Alias in offer it. Each menu is found on the
accessibility bus through the focus its Down key gives its first item.

Left disabled, and why: the selection's caption and the drag's note (notes, never
commands); Open With (applications chosen for it in the preferences:
preferences_external_editor)."""

import os
import plistlib
import shutil

import photos
from journey import TIME_FACTOR, main, require_tools, shown_entries
from menu_walk import browser_fixture, walk_browser
from menu_walk_effects import BROWSER_CONTEXT

KNOWN = {}
SKIP = {
    ("Thumbnail Menu", "Open with Default Application"): "starts another program (the desktop's viewer)",
    ("Thumbnail Menu", "Reveal in File Manager"): "starts another program (the desktop's file manager)",
}
EITHER = {
    ("Thumbnail Menu", "Refresh"): "lists the folder again, unchanged since it was listed: the view may redraw or not",
}


def fixture_with_move_folder(work):
    """The walk's photos, and an empty move folder beside them in the preferences."""
    moved = os.path.join(work, "Moved")
    shutil.rmtree(moved, ignore_errors=True)
    os.makedirs(moved)
    prefs = os.path.join(os.path.dirname(work), "home", ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    os.makedirs(os.path.dirname(prefs), exist_ok=True)
    kept = {}
    if os.path.exists(prefs):
        with open(prefs, "rb") as f:
            kept = plistlib.load(f)
    kept["ODMoveFolderPathList"] = {"1": ("file://" + moved).encode()}
    with open(prefs, "wb") as f:
        plistlib.dump(kept, f)
    return browser_fixture(work)


def empty_move_folder(walk):
    """The move folder emptied before each item: a copy an item put there would meet the
    next item's copy with a question."""
    moved = os.path.join(walk.s.work, "Moved")
    shutil.rmtree(moved, ignore_errors=True)
    os.makedirs(moved)


def thumbnail_menu(walk):
    _, entries = shown_entries(walk.s, walk.win, count=3, timeout=10 * TIME_FACTOR)
    walk.s.press(entries[sorted(entries)[0]], button=3)


def folder_tree_menu(walk):
    walk.s.press(photos.folder_tree_entry(walk.s, walk.win, "walk", timeout=10 * TIME_FACTOR), button=3)


def journey():
    require_tools("xclip")
    walk_browser("browser's context menus", select=True, titles=(), skip=SKIP, known=KNOWN, either=EITHER,
                 fixture=fixture_with_move_folder, before=empty_move_folder,
                 expect=BROWSER_CONTEXT,
                 popups={"Thumbnail Menu": thumbnail_menu, "Folder Tree Menu": folder_tree_menu})


if __name__ == "__main__":
    main(journey)
