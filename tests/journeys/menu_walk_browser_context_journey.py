"""The browser's context menus on a folder of three small photos, the first selected: the
thumbnails' menu (a secondary click on the selected photo) and the folder tree's (on the
photos' folder), each item they show chosen in turn on a fresh window with the effect
menu_walk_effects.py's table wants, and the program stays up. Each menu is found on the
accessibility bus through the focus its Down key gives its first item."""

import photos
from journey import TIME_FACTOR, main, require_tools, shown_entries
from menu_walk import walk_browser
from menu_walk_effects import BROWSER_CONTEXT

KNOWN = {}
SKIP = {
    ("Thumbnail Menu", "Open with Default Application"): "starts another program (the desktop's viewer)",
    ("Thumbnail Menu", "Reveal in File Manager"): "starts another program (the desktop's file manager)",
}
EITHER = {
    ("Thumbnail Menu", "Refresh"): "lists the folder again, unchanged since it was listed: the view may redraw or not",
}


def thumbnail_menu(walk):
    _, entries = shown_entries(walk.s, walk.win, count=3, timeout=10 * TIME_FACTOR)
    walk.s.press(entries[sorted(entries)[0]], button=3)


def folder_tree_menu(walk):
    walk.s.press(photos.folder_tree_entry(walk.s, walk.win, "walk", timeout=10 * TIME_FACTOR), button=3)


def journey():
    require_tools("xclip")
    walk_browser("browser's context menus", select=True, titles=(), skip=SKIP, known=KNOWN, either=EITHER,
                 expect=BROWSER_CONTEXT,
                 popups={"Thumbnail Menu": thumbnail_menu, "Folder Tree Menu": folder_tree_menu})


if __name__ == "__main__":
    main(journey)
