"""The browser's menus with nothing selected, on a folder of three small photos: each item
of the menu bar chosen in turn on a fresh window shows an effect (a window or dialog, the
title, the window's picture, its name or check mark, the clipboard, a file) or is
disabled, and the program stays up. Its behaviour does not depend on the pictures' size
or count: three small ones serve."""

from journey import main, require_tools
from menu_walk import walk_browser
from menu_walk_effects import BROWSER

KNOWN = {}


def journey():
    require_tools("xclip")
    walk_browser("browser without a selection", known=KNOWN, expect=BROWSER)


if __name__ == "__main__":
    main(journey)
