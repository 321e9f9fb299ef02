"""The browser's menus with the first of three small photos selected (clicked where the
screen shows its thumbnail): each item of the menu bar chosen in turn on a fresh window
shows an effect (a window or dialog, the title, the window's picture, its name or check
mark, the clipboard, a file) or is disabled, and the program stays up. The walk without a
selection is menu_walk_browser. Its behaviour does not depend on the pictures' size or
count: three small ones serve."""

from journey import main, require_tools
from menu_walk import walk_browser

KNOWN = {}


def journey():
    require_tools("xclip")
    walk_browser("browser with a selection", select=True, known=KNOWN)


if __name__ == "__main__":
    main(journey)
