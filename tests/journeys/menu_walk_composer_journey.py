"""The adjustments composer (the browser's Image > Open in Varnel on the first of three
small photos): each item of its menu bar chosen in turn on a fresh window shows an effect
or is disabled, and the program stays up. Its behaviour does not depend on the pictures'
size or count."""

from journey import main, require_tools
from menu_walk import walk_browser
from menu_walk_effects import COMPOSER

# Enabled items that change nothing on the fresh window, and why (none: the fresh
# window shows its picture fitted, so Actual Size changes it too).
KNOWN = {}


def enter(s, browser):
    s.menu(browser, "Image", "Open in Varnel")
    return "^Varnel \u23AF "


def journey():
    require_tools("xclip")
    walk_browser("adjustments composer", select=True, enter=enter, known=KNOWN, expect=COMPOSER)


if __name__ == "__main__":
    main(journey)
