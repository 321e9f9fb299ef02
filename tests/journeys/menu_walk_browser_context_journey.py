"""The browser's context menus on a folder of three small photos, the first selected: the
thumbnails' menu (a secondary click on the selected photo) and the folder tree's (on the
photos' folder), each item they show chosen in turn on a fresh window with the effect
menu_walk_effects.py's table wants, and the program stays up. The file commands are
judged by what the file system holds after them: Duplicate keeps the photo and adds one
copy, Move to takes it into the move folder, Copy to leaves it and puts one there, Move
to Trash puts it in the freedesktop Trash. A move folder is set, so
that Move to, Copy to and Make Alias in offer it. Each menu is found on the
accessibility bus through the focus its Down key gives its first item.

Left disabled, and why: the selection's caption and the drag's note (notes, never
commands); Open With (applications chosen for it in the preferences:
preferences_external_editor)."""

import os
import plistlib
import shutil

import photos
from journey import TIME_FACTOR, main, press_shown_entry, require_tools
from menu_walk import aliased, browser_fixture, copied_file_named, duplicated, walk_browser, walk_root
from menu_walk_effects import BROWSER_CONTEXT

KNOWN = {}
SKIP = {
    ("Thumbnail Menu", "Open with Default Application"): "starts another program (the desktop's viewer)",
    ("Thumbnail Menu", "Reveal in File Manager"): "starts another program (the desktop's file manager)",
}
EITHER = {
    ("Thumbnail Menu", "Refresh"): "lists the folder again, unchanged since it was listed: the view may redraw or not",
}


def fixture_with_move_folder(root):
    """The walk's photos, and an empty move folder beside them in the preferences (root:
    the walk's folder in the session's home)."""
    moved = os.path.join(root, "Moved")
    shutil.rmtree(moved, ignore_errors=True)
    os.makedirs(moved)
    prefs = os.path.join(os.path.dirname(root), ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    os.makedirs(os.path.dirname(prefs), exist_ok=True)
    kept = {}
    if os.path.exists(prefs):
        with open(prefs, "rb") as f:
            kept = plistlib.load(f)
    kept["ODMoveFolderPathList"] = {"1": ("file://" + moved).encode()}
    with open(prefs, "wb") as f:
        plistlib.dump(kept, f)
    path = browser_fixture(root)
    # The photos as made, beside the walk's folder: what a copy must hold.
    made = os.path.join(root, ".walk-made")
    shutil.rmtree(made, ignore_errors=True)
    shutil.copytree(path, made)
    return path


def _made(folder, name):
    return os.path.join(os.path.dirname(folder), ".walk-made", name)


def _names(folder):
    return sorted(n for n in os.listdir(folder) if not n.startswith(".")) if os.path.isdir(folder) else []


def _file_command(work_of):
    """A verdict on the walk's folder (walk/) and its move folder (Moved/): work_of(here,
    there, trash) names what is wrong, each a list of names."""
    def check(folder):
        home = os.path.dirname(os.path.dirname(folder))
        trash = os.path.join(home, ".local", "share", "Trash", "files")
        return work_of(_names(folder), _names(os.path.join(os.path.dirname(folder), "Moved")), _names(trash))
    check.judged_by = "the file system: " + (work_of.__doc__ or "").strip()
    return check


FIRST = "IMG_00000.jpg"
MADE = ["IMG_00000.jpg", "IMG_00001.jpg", "IMG_00002.jpg"]


def _moved(here, there, trash):
    """the photo gone from its folder and in the move folder"""
    if FIRST in here or FIRST not in there:
        return "a move takes the photo from here to the move folder: here %s, there %s" % (here, there)
    return ""


def _copied(here, there, trash):
    """the photo in its folder and in the move folder"""
    if FIRST not in here or FIRST not in there:
        return "a copy keeps the photo here and puts one there: here %s, there %s" % (here, there)
    return ""


def _trashed(here, there, trash):
    """the photo gone from its folder and in the freedesktop Trash"""
    if FIRST in here or not any(n.startswith("IMG_00000") for n in trash):
        return "Move to Trash takes the photo into the Trash: here %s, the Trash %s" % (here, trash)
    return ""


# Each file command judged by what the file system holds after it.
VERDICTS = {
    ("Thumbnail Menu", "Duplicate"): duplicated(FIRST, lambda folder: _made(folder, FIRST), MADE),
    ("Thumbnail Menu", "Make Alias in", "Moved"): aliased(FIRST, lambda folder: _made(folder, FIRST), MADE,
                                                         into="Moved"),
    ("Thumbnail Menu", "Move to", "Moved"): _file_command(_moved),
    ("Thumbnail Menu", "Copy to", "Moved"): _file_command(_copied),
    ("Thumbnail Menu", "Move to Trash"): _file_command(_trashed),
}


# What another program pastes after the copy.
STATES = {("Thumbnail Menu", "Copy"): copied_file_named(FIRST)}


def empty_move_folder(walk):
    """The move folder emptied before each item: a copy an item put there would meet the
    next item's copy with a question."""
    moved = os.path.join(walk_root(walk.s), "Moved")
    shutil.rmtree(moved, ignore_errors=True)
    os.makedirs(moved)


# The openers press an entry found afresh at the press: the browser makes its rows again
# as its folders change (the move folder emptied before each item, a file an item wrote),
# and a row found a moment before may be gone from the bus when its place is read.
def thumbnail_menu(walk):
    press_shown_entry(walk.s, walk.win, count=3, timeout=10 * TIME_FACTOR, button=3)


def folder_tree_menu(walk):
    walk.s.press(lambda: photos.folder_tree_entry(walk.s, walk.win, "walk", timeout=10 * TIME_FACTOR), button=3,
                 timeout=10 * TIME_FACTOR)


def journey():
    require_tools("xclip")
    walk_browser("browser's context menus", select=True, titles=(), skip=SKIP, known=KNOWN, either=EITHER,
                 fixture=fixture_with_move_folder, before=empty_move_folder,
                 expect=BROWSER_CONTEXT, verdicts=VERDICTS, states=STATES,
                 popups={"Thumbnail Menu": thumbnail_menu, "Folder Tree Menu": folder_tree_menu})


if __name__ == "__main__":
    main(journey)
